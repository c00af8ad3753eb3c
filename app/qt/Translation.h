#pragma once
// Qt's own texts (the boxes' buttons, the date picker's calendar) in the
// language of the program's messages: Korean under a Korean locale.
class QCoreApplication;
class QTranslator;

namespace jc::app::qt {

// Installs Qt's Korean translation on app when the messages are Korean and
// the translation is installed (Debian's qt6-translations-l10n); the
// translator installed (owned by app), nullptr when none was.
QTranslator* InstallQtTranslation(QCoreApplication& app);

}  // namespace jc::app::qt
