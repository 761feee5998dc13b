; The Windows installer of Orlakt: for the user who runs it, without administrator rights, into
; %LOCALAPPDATA%\Programs\Orlakt, with a Start menu entry that starts Orlakt on the register in
; %LOCALAPPDATA%\Orlakt (made on its first start). The uninstaller removes the program's own files
; and leaves the register. Built by tools/windows.sh:
;   makensis -DVERSION=... -DAPP=<program's folder> -DFILES=<files.nsh> -DICON=<orlakt.ico> -DOUT=<setup.exe>
; A 64-bit installer for a 64-bit program (its registry view and folders are the program's).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
!include "MUI2.nsh"

Name "Orlakt ${VERSION}"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\Programs\Orlakt"
InstallDirRegKey HKCU "Software\Orlakt" "InstallDir"
BrandingText "Orlakt ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\orlakt-launcher.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orlakt"

Section "Orlakt"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  !define INSTALLING
  !include "${FILES}"
  !undef INSTALLING
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Orlakt.lnk" "$INSTDIR\orlakt-launcher.exe" "" "$INSTDIR\orlakt.exe" 0
  WriteRegStr HKCU "Software\Orlakt" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Orlakt"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Orlakt developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orlakt.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only the files the installer put there: a register or anything else kept in the program's folder
; stays, and so does the folder then.
Section "Uninstall"
  SetShellVarContext current
  !define REMOVING
  !include "${FILES}"
  !undef REMOVING
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Orlakt.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Orlakt\InstallDir"
SectionEnd
