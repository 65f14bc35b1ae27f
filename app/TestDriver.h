#pragma once
// The demo build's driver for tests that run the real program as a process, from its environment:
//   LYM_TEST_LOG    a file every window shown is appended to, as "shown <object name or class>"
//   LYM_TEST_STEPS  steps separated by "|", acted out one by one: each names a menu item (its object
//                   name), a button (its object name or text), a menu (its title) or an episode list
//                   (its object name) of the next window shown that has one; the item is triggered,
//                   the button clicked, the menu opened, the list's first row chosen and played as
//                   with the keys Down and Enter.
// Without them it does nothing; the program calls it only in the demo build.

#include <QString>

namespace app {

void startTestDriver();
// Appends `line` to the log when the driver runs (for what no window event shows).
void noteTestEvent(const QString &line);

} // namespace app
