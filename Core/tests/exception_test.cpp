/*
 * Checks that Exception keeps its message as what() across copies and throws. Checks that
 * kx::ExtException, built from a moved, literal or copied string, keeps file and line in separate
 * accessors, so what() is the bare message.
 */
#include <gtest/gtest.h>

#include <string>

#include "kx/exception.h"

TEST(Exception, WhatIsTheMessageAndSurvivesCopies) {
    Exception original(std::string("Parser error."));
    Exception copy = original;
    EXPECT_STREQ(copy.what(), "Parser error.");
    try {
        throw copy;
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "Parser error.");
    }
}

TEST(ExtException, EveryConstructorKeepsFileAndLineOutOfWhat) {
    std::string moved = "moved";
    const std::string copied = "copied";
    kx::ExtException from_moved(std::move(moved), "a.cpp", 1);
    kx::ExtException from_literal("literal", "b.cpp", 2);
    kx::ExtException from_copy(copied, "c.cpp", 3);

    EXPECT_STREQ(from_moved.what(), "moved");
    EXPECT_STREQ(from_literal.what(), "literal");
    EXPECT_STREQ(from_copy.what(), "copied");
    EXPECT_EQ(from_copy.file(), "c.cpp");
    EXPECT_EQ(from_copy.line(), 3);

    try {
        // Thrown as ExtException but caught as Exception, so dynamic_cast must recover file and
        // line through the base reference.
        throw from_literal;
    } catch (const Exception& caught) {
        EXPECT_STREQ(caught.what(), "literal");
        const auto* ext = dynamic_cast<const kx::ExtException*>(&caught);
        ASSERT_NE(ext, nullptr);
        EXPECT_EQ(ext->file(), "b.cpp");
        EXPECT_EQ(ext->line(), 2);
    }
}
