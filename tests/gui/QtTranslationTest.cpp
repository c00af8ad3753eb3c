// Qt's own texts follow the program's language: the boxes' Yes and No are
// Korean under a Korean locale, English otherwise.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTranslator>

#include "app/qt/Translation.h"
#include "support/ScopedLanguage.h"

namespace jc::test {
namespace {

// Each case sets the process language, installs Qt's own translation for it and checks a Yes/No
// box's captions. Of these three cases, only the Korean locale gets a translator back; the others
// get null.
TEST(QtTranslation, TheBoxesButtonsSpeakTheProgramsLanguage) {
  struct Case {
    const char* lang;
    bool installed;
    const char* yes;
    const char* no;
  };
  for (const Case& c : {Case{"ko_KR.UTF-8", true, "예", "아니요"}, Case{"C", false, "Yes", "No"},
                        Case{"en_US.UTF-8", false, "Yes", "No"}}) {
    SCOPED_TRACE(c.lang);
    ScopedLanguage language(c.lang);
    QTranslator* translator = app::qt::InstallQtTranslation(*QCoreApplication::instance());
    EXPECT_EQ(translator != nullptr, c.installed);
    {
      // The box is built after the install, so its buttons take their captions from whatever
      // translators are installed at that moment. The check uses contains, which allows extra
      // characters around the word.
      QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
      const QString yes = box.button(QMessageBox::Yes)->text(), no = box.button(QMessageBox::No)->text();
      EXPECT_TRUE(yes.contains(QString::fromUtf8(c.yes))) << yes.toStdString();
      EXPECT_TRUE(no.contains(QString::fromUtf8(c.no))) << no.toStdString();
    }
    // Removing and deleting the translator before the next case keeps the Korean texts out of the
    // later English cases' boxes.
    if (translator) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }
}

}  // namespace
}  // namespace jc::test
