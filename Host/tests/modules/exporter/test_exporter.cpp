// A scene exporter for the host program's tests, so they need not wait for the real one. Its extensions are "txt"
// and "UVK". The names of the scene's top-level nodes say what an export does:
//   "Errors"  shows an errors dialog of two entries and writes nothing
//   "Box"     shows a warning box and writes nothing
//   "Silent"  writes nothing and says nothing
//   "Throw"   throws std::runtime_error("exporter broke")
//   "Stats"   writes and then shows a statistics dialog
//   "Environment"  writes "GLIBC_TUNABLES: " and its value or "unset", and the same for UVKHOST_CALLER_TUNABLES:
//             what a program it started would inherit
// Otherwise it writes the file: the configuration folder, the text of "testexport.cfg" found there (or "none") and
// the node names, one line each. Without a name the file is the scene's path, lower-cased, with ".uvk".
// The script function ExportToUVK(path) runs the same export to that path and answers 1, whatever it did.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "host.h"
#include "host/scene_export.h"
#include "host/text.h"
#include "win32/environment.h"
#include "win32/files.h"
#include "win32/message_box.h"
#include "win32/sync.h"

namespace {

std::string read_file(const MSTR& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "none";
    std::string text(4096, '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), DWORD(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    return text;
}

bool write_file(const MSTR& path, const std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size();
}

// An extended dialog template: a caption and one read-only text box (id 1049) holding `text`.
std::vector<WORD> text_dialog(const std::u16string& title, const std::u16string& text) {
    std::vector<WORD> t;
    auto dword = [&](DWORD v) { t.insert(t.end(), {WORD(v & 0xFFFF), WORD(v >> 16)}); };
    auto str = [&](const std::u16string& s) {
        t.insert(t.end(), s.begin(), s.end());
        t.push_back(0);
    };
    t.insert(t.end(), {1, 0xFFFF});
    dword(0);                                  // help id
    dword(0);                                  // extended style
    dword(WS_POPUP | WS_CAPTION);
    t.insert(t.end(), {1, 0, 0, 200, 150, 0, 0});  // one item, rectangle, no menu, default class
    str(title);
    if (t.size() % 2)
        t.push_back(0);  // items start on a DWORD boundary
    dword(0);
    dword(0);
    dword(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY);
    t.insert(t.end(), {7, 7, 186, 136});
    dword(1049);
    t.insert(t.end(), {0xFFFF, DIALOG_CLASS_EDIT});
    str(text);
    t.push_back(0);  // no creation data
    return t;
}

INT_PTR ignore_messages(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

void show_dialog(const std::u16string& title, const std::u16string& text) {
    const std::vector<WORD> bytes = text_dialog(title, text);
    DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, ignore_messages, 0);
}

MSTR derived_path(const MSTR& scene) {
    MSTR path = scene.substr(0, scene.rfind(u'.')) + u".uvk";
    for (char16_t& c : path)
        c = c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
    return path;
}

class TestExporter : public SceneExport {
public:
    int ExtCount() override { return 2; }
    const MCHAR* Ext(int n) override { return n == 0 ? u"txt" : u"UVK"; }
    const MCHAR* LongDesc() override { return u"Test exporter"; }
    const MCHAR* ShortDesc() override { return u"Test"; }
    const MCHAR* AuthorName() override { return u""; }
    const MCHAR* CopyrightMessage() override { return u""; }
    const MCHAR* OtherMessage1() override { return u""; }
    const MCHAR* OtherMessage2() override { return u""; }
    unsigned int Version() override { return 1; }
    void ShowAbout(HWND) override {}

    int DoExport(const MCHAR* name, ExpInterface*, Interface* ip, BOOL, DWORD) override {
        ip->ProgressStart(u"Testing export...", TRUE, nullptr, nullptr);
        ip->ProgressEnd();
        INode* root = ip->GetRootNode();
        std::vector<MSTR> names;
        for (int i = 0; i < root->NumberOfChildren(); ++i)
            names.push_back(root->GetChildNode(i)->GetName());
        auto has = [&](const MSTR& n) { return std::find(names.begin(), names.end(), n) != names.end(); };

        if (has(u"Throw"))
            throw std::runtime_error("exporter broke");
        if (has(u"Errors")) {
            show_dialog(u"Errors", u"Error: first\r\n\r\nError: second\r\n\r\n");
            return 1;
        }
        if (has(u"Box")) {
            MessageBoxW(nullptr, u"Can't find some bones!", u"Error", MB_ICONWARNING);
            return 1;
        }
        if (has(u"Silent"))
            return 1;

        if (has(u"Environment")) {
            std::string text;
            for (const char16_t* variable : {u"GLIBC_TUNABLES", u"UVKHOST_CALLER_TUNABLES"}) {
                WCHAR value[4096];
                const DWORD length = GetEnvironmentVariableW(variable, value, 4096);
                text += hoststub::to_utf8(variable) + ": " +
                        (length == 0 || length >= 4096 ? std::string("unset") : hoststub::to_utf8(value)) + "\n";
            }
            write_file(name ? MSTR(name) : derived_path(ip->GetCurFilePath()), text);
            return 1;
        }

        const MSTR config = ip->GetDir(APP_PLUGCFG_DIR);
        std::string text = "config: " + hoststub::to_utf8(config) + "\n" + read_file(config + u"\\testexport.cfg") + "\n";
        for (const MSTR& n : names)
            text += "node: " + hoststub::to_utf8(n) + "\n";
        if (write_file(name ? MSTR(name) : derived_path(ip->GetCurFilePath()), text) && has(u"Stats"))
            show_dialog(u"Errors", u" = \r\n    nNodes = 2\r\n");
        return 1;
    }
};

class TestExporterClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return TRUE; }
    void* Create(BOOL) override { return new TestExporter; }
    const MCHAR* ClassName() override { return u"TestExporter"; }
    SClass_ID SuperClassID() override { return SCENE_EXPORT_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x7e57, 0xe4); }
    const MCHAR* Category() override { return u"Tests"; }
};

TestExporterClassDesc exporterDesc;

Value* export_to_uvk_cf(Value** args, int count) {
    check_arg_count(u"ExportToUVK", 1, count);
    TestExporter().DoExport(args[0]->to_string(), nullptr, GetCOREInterface(), TRUE, 0);
    return Integer::intern(1);
}
Primitive export_to_uvk_pf(u"ExportToUVK", export_to_uvk_cf);

}  // namespace

ULONG LibVersion() { return 1; }
int LibNumberClasses() { return 1; }
ClassDesc* LibClassDesc(int i) { return i == 0 ? &exporterDesc : nullptr; }
const MCHAR* LibDescription() { return u"Test exporter"; }
