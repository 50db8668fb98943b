#pragma once
// A test's handle on a fake client library: keeps the fake loaded for the test's lifetime and
// hands out its control block, reset to a clean script.

#include "FakeControl.h"
#include "base/DynamicLibrary.h"

#include <QTest>

#include <string>

namespace plomik::test {

class FakeLibrary {
public:
    // `path` is one of the PLOMIK_FAKE_* paths.
    explicit FakeLibrary(std::string path) : path_(std::move(path)), library_(path_) {
        using ControlFn = fake::Control* (*)();
        auto* symbol = library_.Symbol("FakeQuendarixControl");
        if (symbol == nullptr)
            qFatal("fake library not loadable: %s", path_.c_str());
        control_ = reinterpret_cast<ControlFn>(symbol)(); // NOLINT(*-reinterpret-cast)
        control_->Reset();
    }

    [[nodiscard]] fake::Control& Control() const { return *control_; }
    [[nodiscard]] const std::string& Path() const { return path_; }

private:
    std::string path_;
    DynamicLibrary library_;
    fake::Control* control_ = nullptr;
};

} // namespace plomik::test
