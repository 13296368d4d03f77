; Zelk-Statistik for Windows: per-user installer (no administrator rights needed).
; makensis -DVERSION=1.2.3 -DAPPDIR=<program folder> -DOUTFILE=<Setup.exe> -DICON=<.ico> installer.nsi
; APPDIR is the folder of cmake/windows-deploy.cmake; beside it lies uninstall-files.nsh with its files.
; Settings and the archive live in %APPDATA% and %LOCALAPPDATA%, never in the program folder, so an
; update keeps them and an uninstall removes them only when the user says so.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel user

!define NAME "Zelk-Statistik"
!define PUBLISHER "Zelk-Statistik"
!define EXE "zelk-statistik.exe"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zelk-Statistik"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Zelk-Statistik"
InstallDirRegKey HKCU "${UNINSTKEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1031 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1031 "FileDescription" "${NAME} Installation"
VIAddVersionKey /LANG=1031 "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "${NAME} jetzt starten"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Zelk-Statistik" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  ; An older version of ours: its own uninstaller removes its program files first (silently, so
  ; the user's data stays), and no file of it outlives the update.
  IfFileExists "$INSTDIR\zelk-statistik.stamp" 0 fresh
  IfFileExists "$INSTDIR\uninstall.exe" 0 fresh
    ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
    Delete "$INSTDIR\uninstall.exe"
  fresh:
  SetOutPath "$INSTDIR"
  File /r "${APPDIR}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\Zelk-Statistik.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINSTKEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTKEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoRepair" 1
  ; The size in KiB, for "Apps & Features".
  SectionGetSize ${SecMain} $0
  WriteRegDWORD HKCU "${UNINSTKEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Zelk-Statistik.lnk"
  !include "${APPDIR}\..\uninstall-files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTKEY}"

  ; The user's settings and archive stay unless asked for; silent uninstalls (/S) keep them.
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
    "Sollen auch Ihre Einstellungen ($APPDATA\Zelk-Statistik) und das Archiv ($LOCALAPPDATA\Zelk-Statistik) gelöscht werden?$\r$\n$\r$\nDas Archiv enthält alle gespeicherten Prüfungen; gelöscht ist es verloren." \
    /SD IDNO IDYES removedata
  Goto done
  removedata:
    RMDir /r "$APPDATA\Zelk-Statistik"
    RMDir /r "$LOCALAPPDATA\Zelk-Statistik"
  done:
SectionEnd
