#pragma once
// The main window's state as plain data: every control with its layout and
// start state, the two grids, the gauge, the status line and the fields the
// operations share. The window (app/TForm1) owns one; views draw it.
#include <string>
#include <vector>

#include "ui/Controls.h"
#include "ui/Gauge.h"
#include "ui/RestorePairList.h"
#include "ui/ResultGrid.h"

namespace jc::ui {

struct FormModel {
  FormModel();  // the layout and start state of every control

  // The technician's view: the default window's controls stay where they
  // are on the left; right of them the hidden controls are shown, grouped by
  // task in the order of the work, each group titled (the migration, the
  // dispensing audits and the restore, the report, the change journal, the
  // work tables). The client area is widened to hold them and fits a
  // 1024x768 screen with the window's frame. The mapping build is enabled;
  // the rest follows the state of the migration (TechnicianState).
  // Handlers, captions of the buttons and texts stay as they are.
  void EnterTechnicianView();
  bool TechnicianView = false;
  // Every control of the default window, for views and checks that go
  // through all.
  std::vector<TControl*> AllControls();
  // Every control the technician's view shows: AllControls, the journal's,
  // the groups and the state lines.
  std::vector<TControl*> TechnicianControls();
  // The technician's groups, in the order of the work.
  std::vector<TGroupBox*> Groups();
  // Grid_Main's columns as designed (the health check's report widens some
  // of them for its texts; the next operation puts them back).
  void RestoreMainColumns();

  std::string Caption;
  int ClientWidth = 463;
  int ClientHeight = 614;

  // Visible controls.
  TComboBox Combo_Year;
  TButton Btn_De_Custom;
  TStatusLabel LB_Msg;  // the status line; its text is LB_Msg.caption
  ResultGrid Grid_Main;
  ResultGrid Grid_Sub;
  Gauge Gauge1;
  TControl Gauge1Layout;   // geometry of the gauge
  TControl Grid_MainLayout;
  TControl Grid_SubLayout;
  // Font of the data cells of both grids.
  FontSpec GridFont;
  TShape Shape1, Shape2;
  TLabel Label1, Label2;
  TEdit Edit_En_Jumin, Edit_Encrypt, Edit_De_Jumin, Edit_Decrypt;

  // Hidden or off-screen controls.
  TButton Btn_Check, Btn_Mapping, Btn_Encrypt, Btn_DeTest;
  TButton Btn_De_Test, Btn_De_Bun, Btn_Restore, Button1;
  TCheckBox Chk_Day;
  TDateTimePicker Dtp_Start, Dtp_End;
  TLabel Label3, Label4;

  // Shown in the technician's view only, right of the other controls: the
  // last operations of the change journal (column 4, zero width, holds the
  // operation's id) and the button that undoes the one selected.
  ResultGrid Grid_Journal;
  TControl Grid_JournalLayout;
  TButton Btn_Undo;
  TButton Btn_Cleanup;  // drops the work tables that hold plain numbers
  TButton Btn_Doctor;   // the health check; its report replaces Grid_Main

  // The technician's view's groups, in the order of the work, and the state
  // lines of the migration's steps and of the work tables.
  TGroupBox Grp_Migration, Grp_Dispensing, Grp_Report, Grp_Journal, Grp_WorkTables;
  TLabel Lbl_Migration, Lbl_WorkTables;

  // Shared fields of the window.
  std::string ServerHost;
  std::string RestoreKind;
  // The pairs the restore acts on: those of the last dispensing audit, kept
  // while Grid_Sub still shows them (emptied, with Btn_Restore disabled,
  // whenever Grid_Sub's list is replaced: see the grids' hooks).
  RestorePairList RestorePairs;
  bool CustomerMode = false;
};

}  // namespace jc::ui
