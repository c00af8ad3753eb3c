// The guide's pictures of the Qt window: opens the window on a root (a demo
// root), runs the guide's steps through the window's handlers and saves the
// window after each step, and each box a step raises over the window, as
// PNG files named qt-STEP.png.
// Usage: jumincheck --root DIR --out DIR [STEP-PREFIX...]
// (the program is named like the tool, so that its boxes are titled alike)
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/TForm1.h"
#include "app/qt/MainWindow.h"
#include "app/qt/QtShell.h"
#include "app/qt/Translation.h"
#include "common/HostPath.h"
#include "guide/GuideSteps.h"

namespace jc::guide {
namespace {

// The window and a box over it, each where it shows on the screen, on the
// screen's background where the box reaches beyond the window.
QImage Compose(QWidget& window, QWidget* box) {
  const QImage front = window.grab().toImage();
  if (!box) return front;
  const QPoint origin = window.mapToGlobal(QPoint(0, 0));
  const QRect windowRect(origin, front.size());
  const QImage boxImage = box->grab().toImage();
  const QRect boxRect(box->mapToGlobal(QPoint(0, 0)), boxImage.size());
  const QRect all = windowRect.united(boxRect);
  QImage canvas(all.size(), QImage::Format_RGB32);
  canvas.fill(QColor(0x3a, 0x6e, 0xa5));
  QPainter p(&canvas);
  p.drawImage(windowRect.topLeft() - all.topLeft(), front);
  const QRect at = boxRect.translated(-all.topLeft());
  p.drawImage(at.topLeft(), boxImage);
  // The box's edge, which a window frame would draw.
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.drawRect(at.adjusted(0, 0, -1, -1));
  return canvas;
}

// The window's shell, whose boxes are saved over the window as they show and
// then answered: Yes to a question, OK to the others.
class GuideShell : public app::qt::QtShell {
 public:
  void ShowMessage(const std::string& text) override {
    Arm(BoxKind::Message, text);
    QtShell::ShowMessage(text);
  }
  void ShowError(const std::string& text) override {
    Arm(BoxKind::Error, text);
    QtShell::ShowError(text);
  }
  bool Confirm(const std::string& text) override {
    Arm(BoxKind::Question, text);
    return QtShell::Confirm(text);
  }
  // The operations pause between pages so as not to hold up the pharmacy's
  // own work on a live database; a demo has none, and the pictures do not
  // show the pauses.
  void Sleep(int) override {}

  QWidget* window = nullptr;
  BoxPictures boxes;
  std::function<void(const std::string&, const QImage&)> save;

 private:
  void Arm(BoxKind kind, const std::string& text) {
    const std::string picture = boxes.Next(kind, text);
    QTimer::singleShot(0, [this, picture, kind] { Answer(picture, kind); });
  }
  void Answer(const std::string& picture, BoxKind kind) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) {
      // Not shown yet: once more when the box's event loop runs.
      QTimer::singleShot(0, [this, picture, kind] { Answer(picture, kind); });
      return;
    }
    if (!picture.empty() && window) save(picture, Compose(*window, box));
    box->button(kind == BoxKind::Question ? QMessageBox::Yes : QMessageBox::Ok)->click();
  }
};

class QtGuideWindow : public GuideWindow {
 public:
  QtGuideWindow(app::qt::MainWindow& window, GuideShell& shell) : window_(window), shell_(shell) {}
  app::TForm1& Form() override { return window_.form(); }
  void Dispatch(const std::function<void()>& handler) override {
    window_.Dispatch(handler);
    QApplication::processEvents();
  }
  bool HasButton(const std::string& name) override {
    auto* button = window_.findChild<QPushButton*>(QString::fromStdString(name));
    return button && button->isVisible() && button->isEnabled();
  }
  void Click(const std::string& name) override {
    if (auto* button = window_.findChild<QPushButton*>(QString::fromStdString(name))) button->click();
    QApplication::processEvents();
  }
  void Shot(const std::string& name) override {
    QApplication::processEvents();
    shell_.save(name, Compose(window_, nullptr));
  }
  BoxPictures& Boxes() override { return shell_.boxes; }

 private:
  app::qt::MainWindow& window_;
  GuideShell& shell_;
};

}  // namespace
}  // namespace jc::guide

int main(int argc, char** argv) {
  using namespace jc;
  std::string root, out;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (a == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else {
      only.push_back(a);
    }
  }
  if (root.empty() || out.empty()) {
    std::fprintf(stderr, "usage: %s --root DIR --out DIR [STEP-PREFIX...]\n", argv[0]);
    return 2;
  }
  // Loading the crypto module changes the current folder.
  root = std::filesystem::absolute(root).string();
  out = std::filesystem::absolute(out).string();
  QApplication app(argc, argv);
  app::qt::InstallQtTranslation(app);
  QDir().mkpath(QString::fromStdString(out));

  guide::GuideShell shell;
  int saved = 0, failedSaves = 0;
  shell.save = [&](const std::string& name, const QImage& image) {
    const std::string file = out + "/qt-" + name + ".png";
    if (image.save(QString::fromStdString(file))) {
      std::printf("picture %s %dx%d\n", file.c_str(), image.width(), image.height());
      ++saved;
    } else {
      std::fprintf(stderr, "PROBLEM cannot write %s\n", file.c_str());
      ++failedSaves;
    }
  };
  app::TForm1 form(shell, PathMapper(root));
  app::qt::MainWindow window(form);
  shell.window = &window;
  form.RunEvent([&form] { form.FormCreate(); });
  window.SyncFromModel();
  window.ShowCentred();
  QApplication::processEvents();

  guide::QtGuideWindow guideWindow(window, shell);
  const auto problems = guide::RunSteps(guideWindow, only);
  window.close();
  form.RunEvent([&form] { form.FormClose(); });
  std::printf("%d pictures\n", saved);
  return problems.empty() && failedSaves == 0 ? 0 : 1;
}
