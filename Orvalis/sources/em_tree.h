// kx::EmTree: intrusive parent/child/sibling links of a tree node T (T derives from EmTree<T, Storage>).
// Every link is a counted reference, the upward and backward ones included, so a tree keeps itself alive
// until reset_links breaks the cycles. A copy of a node starts unlinked and assignment leaves the target's
// links alone: a copy claiming another node's neighbours would corrupt their lists on its first move.
// Not thread-safe: one thread changes a tree at a time.
#pragma once

#include "kx/containers.h"
#include "kx/ptr.h"

namespace kx {

template <class T, class Deleter>
struct EmTreePtrStorage {
    using Link = kx::Ptr<T, Deleter>;
};

template <class T, class Storage>
class EmTree {
public:
    using Link = typename Storage::Link;

    EmTree() = default;
    EmTree(const EmTree&) noexcept {}
    EmTree& operator=(const EmTree&) noexcept { return *this; }
    ~EmTree() {
        previousSibling_.reset();
        nextSibling_.reset();
        lastChild_.reset();
        firstChild_.reset();
        parent_.reset();
    }

    T* getParent() const { return parent_.get(); }
    T* getFirstChild() const { return firstChild_.get(); }
    T* getLastChild() const { return lastChild_.get(); }
    T* getNextSibling() const { return nextSibling_.get(); }
    T* getPreviousSibling() const { return previousSibling_.get(); }

    // Puts child in front of before (a child of this node), or at the end when before is empty. A child that
    // has a parent is taken out of that parent's list first, with its own children.
    Link insert(Link child, Link before) {
        if (EmTree* oldParent = links(child->parent_.get()))
            oldParent->remove(child);
        EmTree& c = *links(child.get());
        c.parent_.reset(static_cast<T*>(this));
        c.nextSibling_ = before;
        if (before) {
            c.previousSibling_ = links(before.get())->previousSibling_;
            links(before.get())->previousSibling_ = child;
        } else {
            c.previousSibling_ = lastChild_;
            lastChild_ = child;
        }
        if (c.previousSibling_)
            links(c.previousSibling_.get())->nextSibling_ = child;
        else
            firstChild_ = child;
        return child;
    }

    // Takes child (a child of this node) out of the list; it keeps its own children.
    void remove(Link child) {
        // The child's parent link may be the last reference to this node.
        const Link self(static_cast<T*>(this));
        EmTree& c = *links(child.get());
        c.parent_.reset();
        if (c.nextSibling_)
            links(c.nextSibling_.get())->previousSibling_ = c.previousSibling_;
        else
            lastChild_ = c.previousSibling_;
        if (c.previousSibling_)
            links(c.previousSibling_.get())->nextSibling_ = c.nextSibling_;
        else
            firstChild_ = c.nextSibling_;
        c.nextSibling_.reset();
        c.previousSibling_.reset();
    }

    kx::vector<Link> children() const {
        kx::vector<Link> result;
        for (T* child = firstChild_.get(); child; child = links(child)->nextSibling_.get())
            result.push_back(Link(child));
        return result;
    }

    // Empties the five links of this node only.
    void reset_links() {
        previousSibling_.reset();
        nextSibling_.reset();
        lastChild_.reset();
        firstChild_.reset();
        parent_.reset();
    }

private:
    static EmTree* links(T* node) { return node; }

    Link parent_;
    Link firstChild_;
    Link lastChild_;
    Link nextSibling_;
    Link previousSibling_;
};

}  // namespace kx
