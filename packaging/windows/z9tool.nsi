; The Windows installer of Z9Tool, built on Linux with NSIS (packaging/windows/make_installer.sh
; writes the two file lists and passes VERSION, OUTFILE and the lists' folder LISTS).
; Silent: /S; another folder: /D=C:\path (last on the command line).
; A 64-bit installer for the 64-bit program (it also runs under a 64-bit-only Wine).
Target amd64-unicode
!include "MUI2.nsh"

Name "Z9Tool ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Z9Tool"
InstallDirRegKey HKLM "Software\Z9Tool" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "Z9Tool ${VERSION}"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "Z9Tool"
VIAddVersionKey /LANG=1033 "FileDescription" "Z9Tool ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Z9Tool developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\z9tool.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The installer speaks the user's language where it has it.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Z9Tool"

; A file type opened by z9tool.exe, shown with the program's icon.
!macro FileType EXT CLASS DESCRIPTION
    WriteRegStr HKLM "Software\Classes\${EXT}" "" "${CLASS}"
    WriteRegStr HKLM "Software\Classes\${CLASS}" "" "${DESCRIPTION}"
    WriteRegStr HKLM "Software\Classes\${CLASS}\DefaultIcon" "" "$INSTDIR\z9tool.exe,0"
    WriteRegStr HKLM "Software\Classes\${CLASS}\shell\open\command" "" '"$INSTDIR\z9tool.exe" "%1"'
!macroend

; Removes the file type, and the extension's link to it only while it still leads to it (another
; program may have taken the extension since).
!macro RemoveFileType EXT CLASS
    ReadRegStr $0 HKLM "Software\Classes\${EXT}" ""
    StrCmp $0 "${CLASS}" 0 +2
    DeleteRegKey HKLM "Software\Classes\${EXT}"
    DeleteRegKey HKLM "Software\Classes\${CLASS}"
!macroend

Section "Z9Tool"
    SetShellVarContext all
    !include "${LISTS}\install_files.nsh"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortCut "$SMPROGRAMS\Z9Tool.lnk" "$INSTDIR\z9tool.exe" "" "$INSTDIR\z9tool.exe" 0
    !insertmacro FileType ".z9j" "Z9Tool.JobFile" "Z9 job file"
    !insertmacro FileType ".z9b" "Z9Tool.BackupFile" "Z9 backup"
    ; Explorer shows the new icons at once.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

    WriteRegStr HKLM "Software\Z9Tool" "InstallDir" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Z9Tool ${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Z9Tool developers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\z9tool.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

; Removes exactly the files the installer put there; folders only when that left them empty,
; so nothing the user put into the program's folder is lost.
Section "Uninstall"
    SetShellVarContext all
    !include "${LISTS}\uninstall_files.nsh"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Z9Tool.lnk"
    !insertmacro RemoveFileType ".z9j" "Z9Tool.JobFile"
    !insertmacro RemoveFileType ".z9b" "Z9Tool.BackupFile"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
    DeleteRegKey HKLM "Software\Z9Tool"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
