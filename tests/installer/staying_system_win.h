// The installation itself in a test's process under wine.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "installer/install.h"
#include "installer/payload.h"
#include "installer/system_win.h"
#include "runtime/errors.h"

namespace setup::testing {

// The process goes on after the last file, and no box waits for a click.
class StayingSystem : public WindowsSystem {
 public:
  void exitProcess(int code) override { exitCode = code; }
  void messageBox(NativeWindow, std::string_view text, std::string_view, std::uint32_t) override {
    ADD_FAILURE() << "box: " << text;
  }
  std::optional<int> exitCode;
};

// Installs table into palette and script, in this process: "" when the run
// completed or stopped without an error, else the error's message.
inline std::string installReporting(StayingSystem& system, std::string_view palette,
                                    std::string_view script, std::string_view root,
                                    std::span<const PayloadEntry> table = payloadTable) {
  try {
    installPayload(system, palette, script, root, nullptr, table);
  } catch (const Error& e) {
    return e.message();
  }
  return {};
}

}  // namespace setup::testing
