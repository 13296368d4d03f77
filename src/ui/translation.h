#pragma once

namespace zelk {

// Qt's own texts (file dialogs, dialog buttons, edit menus) in German like the rest of the
// window; false when the translation is not installed, and those texts stay English.
bool installQtGerman();

} // namespace zelk
