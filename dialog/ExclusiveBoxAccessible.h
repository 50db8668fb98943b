#pragma once
// Assistive technology and the three exclusive boxes (password in plain text, HTTP basic, HTTP
// digest): their toggle and press actions click the box, as a mouse or the space bar does, so the
// dialog's rule that one excludes the others holds whatever ticks a box. A value set from code
// (the stored settings) is no click and never triggers the rule.

#include <QString>

class QAccessibleInterface;
class QCheckBox;
class QObject;

namespace plomik {

// Marks a box so that its accessible interface is the one below.
void MarkExclusiveBox(QCheckBox& box);

// The accessibility factory for marked boxes (QAccessible::installFactory); null for every other
// object.
QAccessibleInterface* ExclusiveBoxAccessibleFactory(const QString& className, QObject* object);

} // namespace plomik
