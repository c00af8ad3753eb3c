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

// The Qt window's shell for the pictures: a box is found once its own event
// loop runs.
class QtGuideShell : public GuideShell<app::qt::QtShell> {
 public:
  QWidget* window = nullptr;
  std::function<void(const std::string&, const QImage&)> save;

 private:
  void Arm(BoxKind kind, const std::string& text) override {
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
  QtGuideWindow(app::qt::MainWindow& window, QtGuideShell& shell) : window_(window), shell_(shell) {}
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
  QtGuideShell& shell_;
};

}  // namespace
}  // namespace jc::guide

int main(int argc, char** argv) {
  using namespace jc;
  guide::Arguments args;
  if (!guide::ParseArguments(std::vector<std::string>(argv + 1, argv + argc), args)) return 2;
  // Loading the crypto module changes the current folder.
  const std::string root = std::filesystem::absolute(args.root).string();
  const std::string out = std::filesystem::absolute(args.out).string();
  QApplication app(argc, argv);
  app::qt::InstallQtTranslation(app);
  QDir().mkpath(QString::fromStdString(out));

  guide::QtGuideShell shell;
  guide::PictureCount pictures;
  shell.save = [&](const std::string& name, const QImage& image) {
    const std::string file = out + "/qt-" + name + ".png";
    pictures.Saved(file, image.save(QString::fromStdString(file)), image.width(), image.height());
  };
  app::TForm1 form(shell, PathMapper(root));
  app::qt::MainWindow window(form);
  shell.window = &window;
  form.RunEvent([&form] { form.FormCreate(); });
  window.SyncFromModel();
  window.ShowCentred();
  QApplication::processEvents();

  guide::QtGuideWindow guideWindow(window, shell);
  const auto problems = guide::RunSteps(guideWindow, args.only);
  window.close();
  form.RunEvent([&form] { form.FormClose(); });
  return pictures.Finish(problems);
}
