#pragma once

#include <stdlib.h>

#include <optional>

#include "ScratchFolder.h"

// Qt's runtime folder for a test or benchmark program that has no session: without
// XDG_RUNTIME_DIR, Qt makes a runtime folder in the temporary folder and leaves it there. Made
// before the QApplication, it lives as long as the program.
class QtRuntimeFolder {
  public:
    QtRuntimeFolder() {
        if (getenv("XDG_RUNTIME_DIR") != nullptr) return;
        folder_.emplace("runtime");  // mkdtemp gives it the 0700 Qt asks for
        setenv("XDG_RUNTIME_DIR", folder_->Path().c_str(), 1);
    }
    ~QtRuntimeFolder() {
        if (folder_) unsetenv("XDG_RUNTIME_DIR");
    }
    QtRuntimeFolder(const QtRuntimeFolder&) = delete;
    QtRuntimeFolder& operator=(const QtRuntimeFolder&) = delete;

  private:
    std::optional<ScratchFolder> folder_;
};
