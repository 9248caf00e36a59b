; The Windows installer: a per-user install of the program, with a Start-menu
; shortcut and an entry in the list of installed programs. The build passes
;   SETTINGS  the generated settings (settings.nsh.in)
;   PROGRAM   the executable            ICON  the application's .ico file
;   COPYRIGHT the copyright and licence notices
;   OUTFILE   the installer to write    LOADER  WebView2Loader.dll (optional)

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include /CHARSET=UTF8 "${SETTINGS}"
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define EXE_NAME "mirodel-desktop.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define RUNTIME_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_PAGE "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT_NAME}.lnk"

Name "${PRODUCT_NAME}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT_NAME} ${VERSION}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
; An upgrade goes where the installed version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE_NAME}"
!insertmacro MUI_PAGE_FINISH
!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(UninstallKeepsProfile)"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first language is the default; the user's display language picks another.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString RuntimeMissing ${LANG_ENGLISH} "${PRODUCT_NAME} needs Microsoft's WebView2 Runtime to show its pages, and it is not installed on this computer.$\r$\n$\r$\nDownload the Evergreen WebView2 Runtime from$\r$\n${RUNTIME_PAGE}$\r$\nand install it. ${PRODUCT_NAME} is installed all the same.$\r$\n$\r$\nOpen the download page now?"
LangString RuntimeMissing ${LANG_JAPANESE} "${PRODUCT_NAME} がページを表示するには Microsoft の WebView2 ランタイムが必要ですが、このコンピューターにはインストールされていません。$\r$\n$\r$\n次のページから Evergreen 版の WebView2 ランタイムをダウンロードしてインストールしてください。$\r$\n${RUNTIME_PAGE}$\r$\n${PRODUCT_NAME} のインストールはこのまま行います。$\r$\n$\r$\nダウンロード ページを今すぐ開きますか?"
LangString WriteFailed ${LANG_ENGLISH} "${PRODUCT_NAME} could not be installed: its files could not be written to $INSTDIR."
LangString WriteFailed ${LANG_JAPANESE} "${PRODUCT_NAME} をインストールできませんでした: $INSTDIR にファイルを書き込めませんでした。"
LangString UninstallKeepsProfile ${LANG_ENGLISH} "This removes the program, its Start-menu shortcut and its entry in the list of installed programs. Your profile (the cookies and data that the service's pages stored) stays in $LOCALAPPDATA\${IDENTIFIER}."
LangString UninstallKeepsProfile ${LANG_JAPANESE} "プログラム、スタート メニューのショートカット、インストール済みプログラム一覧の項目を削除します。プロファイル (サービスのページが保存した Cookie とデータ) は $LOCALAPPDATA\${IDENTIFIER} に残ります。"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT_NAME} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${PUBLISHER}"

; Sets $R0 to 1 when the WebView2 Runtime is installed, by the program's own
; test: the value pv of the runtime's client key, machine-wide (32-bit view,
; then 64-bit view) or for the user, neither empty nor 0.0.0.0.
!macro RuntimeVersionAt ROOT KEY
  ReadRegStr $R1 ${ROOT} "${KEY}\${RUNTIME_CLIENT}" "pv"
  ${If} $R1 != ""
  ${AndIf} $R1 != "0.0.0.0"
    StrCpy $R0 1
  ${EndIf}
!macroend
Function RuntimeInstalled
  StrCpy $R0 0
  !insertmacro RuntimeVersionAt HKLM "SOFTWARE\WOW6432Node"
  !insertmacro RuntimeVersionAt HKLM "SOFTWARE"
  !insertmacro RuntimeVersionAt HKCU "Software"
FunctionEnd

Section "Install"
  ClearErrors
  SetOutPath "$INSTDIR"
  File "/oname=${EXE_NAME}" "${PROGRAM}"
  File "/oname=copyright.txt" "${COPYRIGHT}"
!ifdef LOADER
  File "/oname=WebView2Loader.dll" "${LOADER}"
!else
  ; An earlier version may have carried one.
  Delete "$INSTDIR\WebView2Loader.dll"
!endif
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  ; A file that could not be written (in silent mode the error is ignored by
  ; default) fails the install: no shortcut or uninstall entry for a program
  ; that is not there, and a failure status for whoever ran the installer.
  ${If} ${Errors}
    DetailPrint "$(WriteFailed)"
    MessageBox MB_OK|MB_ICONSTOP "$(WriteFailed)" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; Installed all the same: the runtime may come later, and the program says
  ; so itself at start-up.
  Call RuntimeInstalled
  ${If} $R0 == 0
    DetailPrint "The WebView2 Runtime is not installed: ${RUNTIME_PAGE}"
    MessageBox MB_YESNO|MB_ICONINFORMATION "$(RuntimeMissing)" /SD IDNO IDNO done
    ExecShell "open" "${RUNTIME_PAGE}"
    done:
  ${EndIf}
SectionEnd

; The profile ($LOCALAPPDATA\<identifier>) is the user's and stays.
Section "Uninstall"
  Delete "$INSTDIR\${EXE_NAME}"
  Delete "$INSTDIR\copyright.txt"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
