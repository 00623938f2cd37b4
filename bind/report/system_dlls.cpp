#include "report/system_dlls.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "binding/names.h"

namespace mvbind {

namespace {

// The DLLs of Windows' system folder that programs import, in lower case and
// sorted, so that a file of many DLLs is looked up in little time. Runtimes
// that a program installs or carries itself (msvcr100.dll, vcruntime140.dll,
// d3dx9_43.dll, the mingw runtime DLLs) are not among them.
constexpr std::string_view kWindowsDlls[] = {
    "aclui.dll",    "activeds.dll",    "advapi32.dll", "advpack.dll",       "apphelp.dll",     "authz.dll",
    "avicap32.dll", "avifil32.dll",    "avrt.dll",     "bcrypt.dll",        "cabinet.dll",     "cfgmgr32.dll",
    "clusapi.dll",  "comctl32.dll",    "comdlg32.dll", "credui.dll",        "crypt32.dll",     "cryptbase.dll",
    "cryptnet.dll", "cryptui.dll",     "d2d1.dll",     "d3d10.dll",         "d3d11.dll",       "d3d12.dll",
    "d3d8.dll",     "d3d9.dll",        "dbghelp.dll",  "ddraw.dll",         "dhcpcsvc.dll",    "dinput.dll",
    "dinput8.dll",  "dnsapi.dll",      "dsound.dll",   "dwmapi.dll",        "dwrite.dll",      "dxgi.dll",
    "dxva2.dll",    "esent.dll",       "evr.dll",      "gdi32.dll",         "gdiplus.dll",     "glu32.dll",
    "hhctrl.ocx",   "hid.dll",         "hlink.dll",    "imagehlp.dll",      "imm32.dll",       "iphlpapi.dll",
    "kernel32.dll", "kernelbase.dll",  "ksuser.dll",   "lz32.dll",          "mapi32.dll",      "mf.dll",
    "mfplat.dll",   "mfreadwrite.dll", "mlang.dll",    "mpr.dll",           "msacm32.dll",     "msasn1.dll",
    "mscms.dll",    "mscoree.dll",     "msctf.dll",    "msdmo.dll",         "msftedit.dll",    "mshtml.dll",
    "msi.dll",      "msimg32.dll",     "msvcirt.dll",  "msvcp60.dll",       "msvcrt.dll",      "msvfw32.dll",
    "mswsock.dll",  "ncrypt.dll",      "netapi32.dll", "newdev.dll",        "normaliz.dll",    "ntdll.dll",
    "odbc32.dll",   "ole32.dll",       "oleacc.dll",   "oleaut32.dll",      "oledlg.dll",      "olepro32.dll",
    "opengl32.dll", "pdh.dll",         "powrprof.dll", "propsys.dll",       "psapi.dll",       "quartz.dll",
    "rasapi32.dll", "riched20.dll",    "riched32.dll", "rpcrt4.dll",        "rstrtmgr.dll",    "secur32.dll",
    "sensapi.dll",  "setupapi.dll",    "sfc.dll",      "shcore.dll",        "shell32.dll",     "shfolder.dll",
    "shlwapi.dll",  "snmpapi.dll",     "sspicli.dll",  "sxs.dll",           "tapi32.dll",      "tdh.dll",
    "ucrtbase.dll", "urlmon.dll",      "user32.dll",   "userenv.dll",       "usp10.dll",       "uxtheme.dll",
    "version.dll",  "wer.dll",         "wevtapi.dll",  "windowscodecs.dll", "winhttp.dll",     "wininet.dll",
    "winmm.dll",    "winscard.dll",    "winspool.drv", "wintrust.dll",      "winusb.dll",      "wldap32.dll",
    "ws2_32.dll",   "wsock32.dll",     "wtsapi32.dll", "xinput1_4.dll",     "xinput9_1_0.dll", "xmllite.dll",
};

constexpr bool Sorted() {
    for (std::size_t i = 1; i < std::size(kWindowsDlls); ++i)
        if (!(kWindowsDlls[i - 1] < kWindowsDlls[i])) return false;
    return true;
}
static_assert(Sorted());

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

bool IsWindowsDll(std::string_view dll) {
    std::string name = LowerCase(dll);
    // API sets name contracts that Windows resolves to its own DLLs.
    if (StartsWith(name, "api-ms-win-") || StartsWith(name, "ext-ms-win-")) return true;
    // The loader adds ".dll" to a name without an extension.
    if (name.find('.') == std::string::npos) name += ".dll";
    return std::binary_search(std::begin(kWindowsDlls), std::end(kWindowsDlls), std::string_view(name));
}

}  // namespace mvbind
