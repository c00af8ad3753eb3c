/*
 * Installs Qt's own Korean texts on app only when the program's messages are Korean; if loading or
 * installing fails, the translator is deleted and nullptr is returned.
 */
#include "app/qt/Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/Cli.h"

namespace jc::app::qt {

QTranslator* InstallQtTranslation(QCoreApplication& app) {
  if (!KoreanMessages()) return nullptr;
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_ko"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  return translator;
}

}  // namespace jc::app::qt
