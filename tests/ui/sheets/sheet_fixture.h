// Property sheets run for real: the interface module's sheet entry points
// through the property sheet library's CommonPropertySheetUIW on a window
// thread, driven line by line by a script, with the tree items and the
// page's controls read between the lines and the device mode the sheet
// hands back checked at the end.
#pragma once

#include "platform/cpsui/cpsui.h"
#include "platform/cpsui/session.h"
#include "platform/user/host.h"
#include "tests/ui/ui_fixture.h"
#include "tools/zephra/sheet_script.h"
#include "ui/entry/document.h"
#include "ui/entry/sheet_data.h"
#include "ui/entry/sheet_entry.h"
#include "win_cpsui.h"
#include "win_ddiui.h"

#include <functional>
#include <map>

namespace zephra::test {

// What the user sees after a line: the active window's tree items (when
// its current page is a tree) and the page controls by id.
struct Snapshot {
    std::vector<cpsui::TreeItemState> Items;
    int TreeFlags = -1; // the tree's COMPROPSHEETUI Flags; -1 on a dialog page
    std::string Title;  // the active window's
    std::map<int, user::WindowInfo> Controls;
    const cpsui::TreeItemState* Item(int itemId) const {
        for (const auto& item : Items) {
            if (item.ItemId == itemId) {
                return &item;
            }
        }
        return nullptr;
    }
    int Checked(int id) const {
        auto it = Controls.find(id);
        return it == Controls.end() ? -2 : it->second.Checked;
    }
    bool Enabled(int id) const {
        auto it = Controls.find(id);
        return it != Controls.end() && it->second.Enabled;
    }
};

struct SheetRun {
    LONG Shown = 0;
    DWORD Result = 0;
    std::vector<std::string> Errors; // "line: reason" of the lines refused
    std::vector<Snapshot> After;     // one per line
    std::vector<BYTE> Out;           // the document sheet's pdmOut
};

class SheetTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        windows_ = user::LiveWindows();
    }
    void TearDown() override {
        EXPECT_EQ(user::LiveWindows(), windows_) << "every window of the sheet is gone";
        UiTest::TearDown();
    }

    static void Collect(const user::WindowInfo& info, Snapshot* s) {
        if (info.Id != 0) {
            s->Controls.emplace(info.Id, info);
        }
        for (const auto& child : info.Children) {
            Collect(child, s);
        }
    }
    static Snapshot Observe() {
        Snapshot s;
        HWND frame = user::ActiveWindow();
        const std::vector<HWND> pages = cpsui::FramePages(frame);
        const int current = cpsui::CurrentPageIndex(frame);
        if (current >= 0 && current < static_cast<int>(pages.size())) {
            HWND page = pages[static_cast<size_t>(current)];
            s.Items = cpsui::TreeItems(page);
            if (const COMPROPSHEETUI* header = cpsui::TreeHeaderOf(page)) {
                s.TreeFlags = header->Flags;
            }
        }
        user::WindowInfo info;
        if (frame != nullptr && user::Describe(frame, &info)) {
            s.Title = info.Text;
            Collect(info, &s);
        }
        return s;
    }

    SheetRun Run(cpsui::SheetSession::OpenSheet open, const std::vector<std::string>& lines) {
        SheetRun run;
        cpsui::SheetSession session(std::move(open), tools::RunSheetLine);
        if (session.WaitOpen()) {
            for (size_t i = 0; i < lines.size(); ++i) {
                std::string error;
                if (!session.Run(lines[i], &error)) {
                    run.Errors.push_back(std::to_string(i + 1) + ": " + error);
                }
                session.WaitIdle();
                run.After.push_back(session.Closed() ? Snapshot{} : Observe());
            }
        }
        if (!session.Closed()) {
            session.Abort();
        }
        run.Shown = session.Wait(&run.Result);
        return run;
    }

    // The document sheet as an application opens it: DM_OUT_BUFFER, and
    // DM_IN_BUFFER with an input record.
    SheetRun RunDocument(const std::vector<BYTE>* input, const std::vector<std::string>& lines,
                         DWORD extraMode = 0) {
        std::vector<BYTE> in = input ? *input : std::vector<BYTE>();
        std::vector<BYTE> out(kFullDevmodeSize, 0xCD);
        DOCUMENTPROPERTYHEADER header{};
        header.cbSize = sizeof header;
        header.hPrinter = printer_;
        header.pszPrinterName = name_.data();
        header.pdmIn = input ? reinterpret_cast<DEVMODEW*>(in.data()) : nullptr;
        header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
        header.cbOut = kFullDevmodeSize;
        header.fMode = DM_OUT_BUFFER | (input ? DM_IN_BUFFER : 0) | extraMode;
        SheetRun run = Run(
            [&](DWORD* result) {
                return CommonPropertySheetUIW(nullptr, DrvDocumentPropertySheets,
                                              reinterpret_cast<LPARAM>(&header), result);
            },
            lines);
        run.Out = out;
        return run;
    }

    SheetRun RunDevice(const std::vector<std::string>& lines, WORD flags = 0) {
        DEVICEPROPERTYHEADER header{};
        header.cbSize = sizeof header;
        header.Flags = flags;
        header.hPrinter = printer_;
        header.pszPrinterName = name_.data();
        return Run(
            [&](DWORD* result) {
                return CommonPropertySheetUIW(nullptr, DrvDevicePropertySheets,
                                              reinterpret_cast<LPARAM>(&header), result);
            },
            lines);
    }

    // The record an application gets without a sheet, from an input.
    std::vector<BYTE> CurrentRecord(const std::vector<BYTE>* input = nullptr) {
        DEVMODEW* record = BuildCurrentRecord(
            printer_, input ? reinterpret_cast<const DEVMODEW*>(input->data()) : nullptr);
        std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(record),
                                reinterpret_cast<BYTE*>(record) + kFullDevmodeSize);
        LocalFree(record);
        return bytes;
    }

    // An input record: the printer's current one, edited.
    std::vector<BYTE> Input(const std::function<void(DEVMODEW*, PrivateDevmode*)>& edit) {
        std::vector<BYTE> dm = CurrentRecord();
        PrivateDevmode p = PrivateOf(AsDevmode(dm));
        edit(AsDevmode(dm), &p);
        SetPrivate(AsDevmode(dm), p);
        return dm;
    }

    std::optional<PrivateDevmode> StoredDeviceSettings() {
        auto value = Value("Private devmode");
        if (!value || value->Data.size() != sizeof(PrivateDevmode)) {
            return std::nullopt;
        }
        PrivateDevmode p;
        std::memcpy(&p, value->Data.data(), sizeof p);
        return p;
    }

    std::u16string name_ = u"Zephra";
    size_t windows_ = 0;
};

inline std::string Joined(const std::vector<std::string>& errors) {
    std::string s;
    for (const auto& e : errors) {
        s += e + "\n";
    }
    return s;
}

} // namespace zephra::test
