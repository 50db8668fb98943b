#pragma once
// Widgets of the dialog's windows are owned through Qt's parent chain: made here, handed over at
// once, never deleted by hand.

#include <QWidget>

#include <concepts>
#include <memory>
#include <utility>

namespace plomik {

// A widget (or layout, or other object that takes a widget parent) owned by `parent`.
// A widget that takes its parent last is made inside it: made alone and moved in, it would get
// the parent's font as a change event, and a list then builds its drop-down view at once (about
// 0.7 million instructions a list at the start, and more again to destroy it at the end). Layouts
// and other objects are moved in after, since a layout made with a widget would become that
// widget's layout.
template <typename Widget, typename... Args> Widget* AddChild(QWidget& parent, Args&&... args) {
    if constexpr (std::derived_from<Widget, QWidget> &&
                  std::constructible_from<Widget, Args&&..., QWidget*>) {
        return std::make_unique<Widget>(std::forward<Args>(args)..., &parent).release();
    } else {
        auto child = std::make_unique<Widget>(std::forward<Args>(args)...);
        child->setParent(&parent);
        return child.release();
    }
}

} // namespace plomik
