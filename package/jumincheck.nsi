; The Windows setup program of jumincheck (scripts/package.sh runs makensis
; on it). It installs the program, its README and the Korean guide under
; Program Files with Start-menu entries, and an uninstaller that removes those files and entries
; and nothing else.
;
; It never writes into C:\TELVARO: that folder belongs to the pharmacy
; system, whose INI file and crypto module the program only reads and loads
; from there. Every way a folder reaches $INSTDIR (the /D= option, the folder
; page, an earlier install's registry entry) is checked by one function,
; TargetRefusal, on the folder's normalised full form, before anything is
; written; a folder that holds a crypto module is refused as well. A refusal
; shows a message (none in silent mode) and ends with exit status 2.
;
; Defines: EXE (the built jumincheck.exe), README (the README as text),
; GUIDE (an include file whose macros GUIDE_INSTALL and GUIDE_UNINSTALL
; install and remove each file of the Korean guide by name),
; OUTFILE (the setup program to write), VERSION; AMD64 for a 64-bit setup
; program of a 64-bit build (the pharmacy's program is the 32-bit one).
Unicode true
!ifdef AMD64
  Target amd64-unicode
!endif
SetCompressor /SOLID lzma

!define APP "jumincheck"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
; The pharmacy system's folder, and the crypto module it keeps in its folders.
!define PHARMACY_DIR "C:\TELVARO"
!define MODULE_FILE "IndvInfmCrypto.dll"

!define MSG_PHARMACY "${PHARMACY_DIR} 폴더와 그 아래 폴더는 약국 프로그램의 폴더이므로 설치할 수 없습니다.$\r$\n다른 폴더를 선택하십시오."
!define MSG_NOT_LOCAL "네트워크 경로나 장치 경로에는 설치할 수 없습니다.$\r$\n로컬 드라이브의 폴더(예: C:\Program Files\${APP})를 선택하십시오."
!define MSG_UNREADABLE "설치 폴더의 경로를 확인할 수 없습니다.$\r$\n다른 폴더를 선택하십시오."
!define MSG_MODULE "선택한 폴더에 개인정보암호화 모듈(${MODULE_FILE})이 있습니다.$\r$\n약국 프로그램의 파일을 덮어쓰지 않도록 이 폴더에는 설치하지 않습니다."
!define MSG_UNINSTALL "이 제거 프로그램은 약국 프로그램의 폴더에서는 아무것도 지우지 않습니다."

!include "${GUIDE}"

Name "${APP} ${VERSION}"
Caption "${APP} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
!ifdef AMD64
  InstallDir "$PROGRAMFILES64\${APP}"
!else
  InstallDir "$PROGRAMFILES\${APP}"
!endif
; An earlier install's folder is offered again (and checked like any other).
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

Page directory "" "" DirectoryLeave
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The normalised form of the last folder TargetRefusal accepted.
Var CheckedDir

; TargetRefusal: $R0 in, a folder as given; $R0 out, "" when it may be used
; (its normalised form then in $CheckedDir), else the message saying why not.
; The normalised form: slashes made backslashes; a \\?\ or \\.\ prefix
; removed; the full path as Windows makes it (GetFullPathNameW: ".." and "."
; resolved, a drive-relative or relative path completed); trailing dots and
; spaces removed from every part, as Windows does when it opens the path;
; doubled backslashes made one. A network or device path is refused. The
; part of the folder that exists is then replaced by the path the system
; opens (GetFinalPathNameByHandleW, else GetLongPathNameW): short 8.3 names,
; letter case and junctions resolved. That form, and the normalised one, must
; be neither C:\TELVARO nor under it (compared without regard to case), and
; the first part must not be a short form that could stand for TELVARO.
!macro TARGET_REFUSAL UN
Function ${UN}TargetRefusal
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  Push $R8
  Push $R9

  ; Slashes become backslashes.
  StrCpy $R1 ""
  StrCpy $R2 0
  slashes:
    StrCpy $R3 $R0 1 $R2
    StrCmp $R3 "" slashes_done
    StrCmp $R3 "/" 0 +2
      StrCpy $R3 "\"
    StrCpy $R1 "$R1$R3"
    IntOp $R2 $R2 + 1
    Goto slashes
  slashes_done:

  ; Prefixes: \\?\UNC\ and \\.\UNC\ are network paths; \\?\ and \\.\ before
  ; a drive path are dropped; any other \\ path is a network or device path.
  StrCpy $R2 $R1 8
  StrCmp $R2 "\\?\UNC\" not_local
  StrCmp $R2 "\\.\UNC\" not_local
  StrCpy $R2 $R1 4
  StrCmp $R2 "\\?\" drop_prefix
  StrCmp $R2 "\\.\" drop_prefix
  StrCpy $R2 $R1 2
  StrCmp $R2 "\\" not_local
  Goto full_path
  drop_prefix:
    StrCpy $R1 $R1 "" 4
    ; A volume name (\\?\Volume{...}\) or another device: not a drive path.
    StrCpy $R2 $R1 1 1
    StrCmp $R2 ":" 0 not_local

  full_path:
  StrCmp $R1 "" unreadable
  System::Call 'kernel32::GetFullPathNameW(w R1, i ${NSIS_MAX_STRLEN}, w .R2, p 0) i .R3'
  IntCmp $R3 0 unreadable unreadable
  IntCmp $R3 ${NSIS_MAX_STRLEN} unreadable 0 unreadable

  ; Trailing dots and spaces off every part, one backslash between parts.
  StrCpy $R1 ""
  StrCpy $R4 0
  parts:
    StrCpy $R3 $R2 1 $R4
    IntOp $R4 $R4 + 1
    StrCmp $R3 "\" part_end
    StrCmp $R3 "" part_end
    StrCpy $R1 "$R1$R3"
    Goto parts
  part_end:
    trim:
      StrCpy $R5 $R1 1 -1
      StrCmp $R5 "." +2
      StrCmp $R5 " " 0 trimmed
      StrCpy $R1 $R1 -1
      Goto trim
    trimmed:
    StrCmp $R3 "" parts_done
    StrCpy $R5 $R1 1 -1
    StrCmp $R5 "\" parts
    StrCpy $R1 "$R1\"
    Goto parts
  parts_done:
  ; Without a trailing backslash, the drive root as "C:".
  StrCpy $R5 $R1 1 -1
  StrCmp $R5 "\" 0 +2
    StrCpy $R1 $R1 -1
  ; Only a folder on a drive: "X:" and what follows.
  StrCpy $R5 $R1 1 1
  StrCmp $R5 ":" 0 not_local
  StrCpy $R5 $R1 1 2
  StrCmp $R5 "" +2
  StrCmp $R5 "\" 0 not_local

  ; The longest part that exists ($R6), and the rest ($R7, "\name..." or "").
  StrCpy $R6 $R1
  StrCpy $R7 ""
  existing:
    IfFileExists "$R6\*.*" found_existing
    IfFileExists "$R6" found_existing
    StrLen $R4 $R6
    last_backslash:
      IntOp $R4 $R4 - 1
      IntCmp $R4 0 no_existing no_existing
      StrCpy $R5 $R6 1 $R4
      StrCmp $R5 "\" 0 last_backslash
    StrCpy $R5 $R6 "" $R4
    StrCpy $R7 "$R5$R7"
    StrCpy $R6 $R6 $R4
    Goto existing
  no_existing:
    StrCpy $R9 $R1
    Goto compare
  found_existing:
    ; The drive root is opened as "C:\".
    StrCpy $R5 $R6 "" 2
    StrCmp $R5 "" 0 +2
      StrCpy $R6 "$R6\"
    StrCpy $R9 ""
    System::Call 'kernel32::CreateFileW(w R6, i 0, i 7, p 0, i 3, i 0x02000000, p 0) p .R8'
    StrCmp $R8 "-1" long_name
    StrCmp $R8 "0" long_name
    System::Call 'kernel32::GetFinalPathNameByHandleW(p R8, w .R9, i ${NSIS_MAX_STRLEN}, i 0) i .R3'
    System::Call 'kernel32::CloseHandle(p R8)'
    IntCmp $R3 0 long_name long_name
    IntCmp $R3 ${NSIS_MAX_STRLEN} long_name 0 long_name
    Goto resolved
    long_name:
    System::Call 'kernel32::GetLongPathNameW(w R6, w .R9, i ${NSIS_MAX_STRLEN}) i .R3'
    IntCmp $R3 0 +2 +2
    IntCmp $R3 ${NSIS_MAX_STRLEN} 0 resolved 0
      StrCpy $R9 $R6
    resolved:
    StrCpy $R5 $R9 8
    StrCmp $R5 "\\?\UNC\" not_local
    StrCpy $R5 $R9 4
    StrCmp $R5 "\\?\" 0 +2
      StrCpy $R9 $R9 "" 4
    StrCpy $R5 $R9 1 -1
    StrCmp $R5 "\" 0 +2
      StrCpy $R9 $R9 -1
    StrCpy $R9 "$R9$R7"

  compare:
  ; C:\TELVARO itself, or a folder under it.
  StrCmp $R9 "${PHARMACY_DIR}" pharmacy
  StrCmp $R1 "${PHARMACY_DIR}" pharmacy
  StrLen $R4 "${PHARMACY_DIR}\"
  StrCpy $R5 $R9 $R4
  StrCmp $R5 "${PHARMACY_DIR}\" pharmacy
  StrCpy $R5 $R1 $R4
  StrCmp $R5 "${PHARMACY_DIR}\" pharmacy
  ; A short form of the first part (TELVA~1, TELVAR~2, ...) that the system
  ; did not resolve to another folder: the letters before "~" begin TELVARO.
  StrCpy $R5 $R9 "" 3
  StrCpy $R4 0
  tilde:
    StrCpy $R3 $R5 1 $R4
    StrCmp $R3 "" accepted
    StrCmp $R3 "\" accepted
    StrCmp $R3 "~" found_tilde
    IntOp $R4 $R4 + 1
    Goto tilde
  found_tilde:
    IntCmp $R4 0 accepted
    StrCpy $R3 $R5 $R4
    StrCpy $R8 "TELVARO" $R4
    StrCmp $R3 $R8 pharmacy accepted

  accepted:
    StrCpy $CheckedDir $R1
    StrCpy $R0 ""
    Goto done
  pharmacy:
    StrCpy $R0 "${MSG_PHARMACY}"
    Goto done
  not_local:
    StrCpy $R0 "${MSG_NOT_LOCAL}"
    Goto done
  unreadable:
    StrCpy $R0 "${MSG_UNREADABLE}"
  done:
  Pop $R9
  Pop $R8
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
FunctionEnd
!macroend
!insertmacro TARGET_REFUSAL ""
!insertmacro TARGET_REFUSAL "un."

; RawOption: $R0 in, an option's "NAME=" ("/D=", "_?="); $R0 out, its value
; as the process's command line has it (the first one that follows a space
; or a quote; a closing quote ends it), "" when none. The installer keeps a
; /D= folder only when it finds the form valid (drive letter, backslashes)
; and else goes on with the default or the registry's folder; the value
; itself is what is checked, and what is used when it is accepted.
!macro RAW_OPTION UN
Function ${UN}RawOption
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  System::Call 'kernel32::GetCommandLineW() w .R1'
  StrLen $R2 $R0
  StrCpy $R3 0
  search:
    StrCpy $R4 $R1 $R2 $R3
    StrCmp $R4 "" none
    StrCmp $R4 $R0 0 next
    IntCmp $R3 0 next next
    IntOp $R5 $R3 - 1
    StrCpy $R5 $R1 1 $R5
    StrCmp $R5 " " found
    StrCmp $R5 '"' quoted
  next:
    IntOp $R3 $R3 + 1
    Goto search
  found:
    IntOp $R3 $R3 + $R2
    StrCpy $R0 $R1 "" $R3
    Goto done
  quoted:
    IntOp $R3 $R3 + $R2
    StrCpy $R1 $R1 "" $R3
    StrCpy $R0 ""
    StrCpy $R3 0
    until_quote:
      StrCpy $R4 $R1 1 $R3
      StrCmp $R4 "" done
      StrCmp $R4 '"' done
      StrCpy $R0 "$R0$R4"
      IntOp $R3 $R3 + 1
      Goto until_quote
  none:
    StrCpy $R0 ""
  done:
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
FunctionEnd
!macroend
!insertmacro RAW_OPTION ""
!insertmacro RAW_OPTION "un."

; InstallRefusal: TargetRefusal for the folder in $R0, then a crypto module
; already in the folder refuses it too (the setup program never replaces
; one). $R0 out as TargetRefusal's; when "", $INSTDIR is the normalised form,
; so what was checked is what the files are written to. (The value is not
; put into $INSTDIR before the check: the installer drops characters it
; finds invalid from whatever is stored there, slashes and "?" included.)
Function InstallRefusal
  Call TargetRefusal
  StrCmp $R0 "" 0 done
  IfFileExists "$CheckedDir\${MODULE_FILE}" 0 +3
    StrCpy $R0 "${MSG_MODULE}"
    Goto done
  StrCpy $INSTDIR $CheckedDir
  done:
FunctionEnd

!macro REFUSE_AND_QUIT
  MessageBox MB_OK|MB_ICONSTOP "$R0" /SD IDOK
  SetErrorLevel 2
  Quit
!macroend

; The folder from /D= or the registry, before any page (in silent mode no
; page and no .onVerifyInstDir runs).
Function .onInit
  StrCpy $R0 "/D="
  Call RawOption
  StrCmp $R0 "" 0 +2
    StrCpy $R0 $INSTDIR
  Call InstallRefusal
  StrCmp $R0 "" accepted
    !insertmacro REFUSE_AND_QUIT
  accepted:
FunctionEnd

; The folder chosen on the page: the message, and the page stays.
Function DirectoryLeave
  StrCpy $R0 $INSTDIR
  Call InstallRefusal
  StrCmp $R0 "" accepted
    MessageBox MB_OK|MB_ICONSTOP "$R0"
    Abort
  accepted:
FunctionEnd

Section "jumincheck"
  ; Once more just before the first file is written.
  StrCpy $R0 $INSTDIR
  Call InstallRefusal
  StrCmp $R0 "" accepted
    DetailPrint "$R0"
    !insertmacro REFUSE_AND_QUIT
  accepted:
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "/oname=jumincheck.exe" "${EXE}"
  File "/oname=README.txt" "${README}"
  !insertmacro GUIDE_INSTALL
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortcut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\jumincheck.exe"
  CreateShortcut "$SMPROGRAMS\${APP}\README.lnk" "$INSTDIR\README.txt"
  CreateShortcut "$SMPROGRAMS\${APP}\사용 안내서.lnk" "$INSTDIR\guide\guide-ko.html"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The uninstaller's folder ($INSTDIR: its own, or the one _?= names) is
; checked like an install folder: in the pharmacy system's folders it
; removes nothing, registry entry included.
Function un.onInit
  StrCpy $R0 "_?="
  Call un.RawOption
  StrCmp $R0 "" 0 +2
    StrCpy $R0 $INSTDIR
  Call un.TargetRefusal
  StrCmp $R0 "" accepted
    StrCpy $R0 "$R0$\r$\n${MSG_UNINSTALL}"
    !insertmacro REFUSE_AND_QUIT
  accepted:
  StrCpy $INSTDIR $CheckedDir
FunctionEnd

; Only what the setup program wrote, each by name: a file someone else put
; into the folder stays, and so does the folder then (RMDir without /r
; removes only an empty one).
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${APP}\${APP}.lnk"
  Delete "$SMPROGRAMS\${APP}\README.lnk"
  Delete "$SMPROGRAMS\${APP}\사용 안내서.lnk"
  RMDir "$SMPROGRAMS\${APP}"
  Delete "$INSTDIR\jumincheck.exe"
  Delete "$INSTDIR\README.txt"
  !insertmacro GUIDE_UNINSTALL
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
