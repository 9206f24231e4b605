// The toolkit's own words in the user's language: a message box's standard
// buttons, the folder picker, an edit's context menu. Windows gives its
// boxes, picker and menus in the language of the system; here the toolkit's
// translations (qtbase_*.qm in its translations folder) are loaded for the
// language the locale variables name (mapping/message_languages.h). The
// program's own texts never go through a translation.
#pragma once

class QWidget;

namespace zor::host {

// Installs the toolkit's translation for the user's language in the running
// application, the first time it is called for that application; nothing
// when there is none for that language (the words stay English) or no
// application. Called just before a widget with the toolkit's words is made,
// so that starting costs nothing. The windows keep their left-to-right
// layout whatever the translation's own direction.
void EnsureToolkitTranslation();

// Loads the translation, as above, before `widget` makes its context menu.
void TranslateContextMenuOf(QWidget *widget);

} // namespace zor::host
