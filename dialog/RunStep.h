#pragma once
// One step of the dialog that calls the library, run the same way everywhere: under the guard,
// with the wait cursor while it runs when asked, and its failure shown afterwards (once the
// cursor is back) in the warning box with the guard's text, or by the caller's own handler.
// A step shows its own success box, if it has one, as its last act.

#include "Exception.h"
#include "MessageBox.h"
#include "WaitCursor.h"
#include "base/TextCut.h"

#include <cstdint>
#include <string_view>

namespace plomik {

enum class StepWait { None, Cursor };

// Runs `step`; `guardFile` and `guardLine` are the caller's, the place that the text of an
// unexpected failure names. On failure `failed` gets the text to show; a step that failed
// without a text shows nothing.
template <typename Step, typename Failed>
void RunStep(std::string_view guardFile, std::int32_t guardLine, StepWait wait, Step&& step,
             Failed&& failed) {
    ErrorText text{};
    WaitCursor cursor;
    RunGuarded(text, guardFile, guardLine, [&] {
        if (wait == StepWait::Cursor)
            cursor.Show();
        step();
    });
    cursor.Restore();
    const std::string_view shown = base::BufferText(text);
    if (!shown.empty())
        failed(shown);
}

// The same, the failure shown in the warning box.
template <typename Step>
void RunStep(std::string_view guardFile, std::int32_t guardLine, StepWait wait, Step&& step) {
    RunStep(guardFile, guardLine, wait, step,
            [](std::string_view shown) { ShowMessageBox(shown, BoxType::Ok); });
}

} // namespace plomik
