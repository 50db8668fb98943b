#pragma once
// Widgets of the dialog's windows are owned through Qt's parent chain: made here, handed over at
// once, never deleted by hand.

#include <QWidget>

#include <memory>
#include <utility>

namespace plomik {

// A widget (or layout, or other object that takes a widget parent) owned by `parent`.
template <typename Widget, typename... Args> Widget* AddChild(QWidget& parent, Args&&... args) {
    auto child = std::make_unique<Widget>(std::forward<Args>(args)...);
    child->setParent(&parent);
    return child.release();
}

} // namespace plomik
