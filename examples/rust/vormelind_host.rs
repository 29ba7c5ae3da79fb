//! vormelind_host.rs - a host in Rust that loads Vormelind.dll and prints
//! what its four exports answer. It needs the standard library alone:
//!
//!     rustc --edition 2021 -O --target x86_64-pc-windows-gnu \
//!           -C linker=x86_64-w64-mingw32-gcc vormelind_host.rs
//!
//! builds it for the win64 kit's module (i686-pc-windows-gnu or -msvc for
//! the win32 kit's, aarch64-pc-windows-gnullvm or -msvc for the arm64 kit's,
//! where a standard library for that target is installed). A host loads the
//! module of its own machine.
//!
//! It loads the module by a full path, the one named on its command line or
//! else Vormelind.dll beside the executable: Windows looks for a bare name in
//! the host's folder, the current folder and PATH too, where anyone may have
//! put a file of that name. With --add-calls N it calls Add N more times,
//! each with other arguments, and checks every sum.

use std::ffi::{c_void, OsStr};
use std::os::windows::ffi::OsStrExt;
use std::path::{Path, PathBuf};
use std::process::ExitCode;

#[link(name = "kernel32")]
extern "system" {
    fn LoadLibraryW(psz_file: *const u16) -> *mut c_void;
    fn GetProcAddress(h_module: *mut c_void, psz_name: *const u8) -> *mut c_void;
    fn FreeLibrary(h_module: *mut c_void) -> i32;
}

// The exports, as vormelind.h declares them. Every one is cdecl: extern "C"
// is cdecl on 32-bit x86, and x86-64 has one convention. C's int and long
// are 32 bits on Windows, also in 64-bit programs.
type PfnAdd = unsafe extern "C" fn(n_a: i32, n_b: i32) -> i32;
type PfnGetDXVer = unsafe extern "C" fn(p_version: *mut u32, psz: *mut u8, cch: i32) -> i32;
type PfnGetOSVer = unsafe extern "C" fn() -> u32;
type PfnGetSPVer = unsafe extern "C" fn() -> u16;

// What LoadLibrary fails with for a file that is no DLL of this process's
// machine: a 32-bit host cannot load a 64-bit DLL, an x64 host no ARM64 one.
const ERROR_BAD_EXE_FORMAT: i32 = 193;
// The DirectX text always fits in 25 characters with its terminating zero.
const DX_TEXT_MAX: usize = 25;

/// The loaded module and its four exports; dropping it unloads the module.
struct Module {
    h_module: *mut c_void,
    add: PfnAdd,
    get_dx_ver: PfnGetDXVer,
    get_os_ver: PfnGetOSVer,
    get_sp_ver: PfnGetSPVer,
}

impl Drop for Module {
    fn drop(&mut self) {
        unsafe { FreeLibrary(self.h_module) };
    }
}

/// The addresses of Add, GetDXVer, GetOSVer and GetSPVer, or an error that
/// names the first one missing.
fn exports(h_module: *mut c_void, path: &Path) -> Result<[*mut c_void; 4], String> {
    let mut found = [std::ptr::null_mut(); 4];
    for (slot, name) in found.iter_mut().zip(["Add", "GetDXVer", "GetOSVer", "GetSPVer"]) {
        let c_name: Vec<u8> = name.bytes().chain(Some(0)).collect();
        *slot = unsafe { GetProcAddress(h_module, c_name.as_ptr()) };
        if slot.is_null() {
            return Err(format!("{} lacks the export {}", path.display(), name));
        }
    }
    Ok(found)
}

/// The words for a PE image's machine, with and without an article, and the
/// kit whose module is of that machine, as the probe names them.
fn machine_words(machine: u16) -> Option<(&'static str, &'static str, &'static str)> {
    match machine {
        0x014C => Some(("a 32-bit x86", "32-bit x86", "win32")),
        0x8664 => Some(("a 64-bit x86-64", "64-bit x86-64", "win64")),
        0xAA64 => Some(("an ARM64", "ARM64", "arm64")),
        _ => None,
    }
}

/// The machine this host is built for.
#[cfg(target_arch = "x86")]
const HOST_MACHINE: u16 = 0x014C;
#[cfg(target_arch = "x86_64")]
const HOST_MACHINE: u16 = 0x8664;
#[cfg(target_arch = "aarch64")]
const HOST_MACHINE: u16 = 0xAA64;

/// The machine field of the PE image at path; None for a file that is no
/// PE image.
fn pe_machine(path: &Path) -> Option<u16> {
    let data = std::fs::read(path).ok()?;
    let pe = u32::from_le_bytes(data.get(0x3C..0x40)?.try_into().ok()?) as usize;
    if data.get(pe..pe.checked_add(4)?)? != b"PE\0\0" {
        return None;
    }
    Some(u16::from_le_bytes(data.get(pe + 4..pe + 6)?.try_into().ok()?))
}

/// Why a file that LoadLibrary refuses as no image of this process's
/// machine cannot be loaded: the machine its PE header names, or that it is
/// none of the kits' machines.
fn bad_format(path: &Path) -> String {
    let (kind, what, kit) = machine_words(HOST_MACHINE).expect("a machine of the kits");
    match pe_machine(path).and_then(machine_words) {
        Some((theirs, _, their_kit)) => format!(
            "cannot load {}: it is {} DLL (the {} kit's), and this {} host needs the {} kit's \
             Vormelind.dll",
            path.display(), theirs, their_kit, what, kit),
        None => format!(
            "cannot load {}: it is not {} Windows DLL, which this {} host needs (the {} kit's \
             Vormelind.dll)",
            path.display(), kind, what, kit),
    }
}

impl Module {
    /// Loads the module at a full path and looks up its exports; the error
    /// says why not in words.
    fn load(path: &Path) -> Result<Module, String> {
        if !path.is_file() {
            return Err(format!("there is no module at {}", path.display()));
        }
        let wide: Vec<u16> = OsStr::new(path).encode_wide().chain(Some(0)).collect();
        let h_module = unsafe { LoadLibraryW(wide.as_ptr()) };
        if h_module.is_null() {
            let error = std::io::Error::last_os_error();
            if error.raw_os_error() == Some(ERROR_BAD_EXE_FORMAT) {
                return Err(bad_format(path));
            }
            return Err(format!("cannot load {}: {}", path.display(), error));
        }
        match exports(h_module, path) {
            // Each address is the export the header declares with that type.
            Ok([add, get_dx_ver, get_os_ver, get_sp_ver]) => unsafe {
                Ok(Module {
                    h_module,
                    add: std::mem::transmute::<*mut c_void, PfnAdd>(add),
                    get_dx_ver: std::mem::transmute::<*mut c_void, PfnGetDXVer>(get_dx_ver),
                    get_os_ver: std::mem::transmute::<*mut c_void, PfnGetOSVer>(get_os_ver),
                    get_sp_ver: std::mem::transmute::<*mut c_void, PfnGetSPVer>(get_sp_ver),
                })
            },
            Err(message) => {
                unsafe { FreeLibrary(h_module) };
                Err(message)
            }
        }
    }

    fn add(&self, a: i32, b: i32) -> i32 {
        unsafe { (self.add)(a, b) }
    }

    fn get_os_ver(&self) -> u32 {
        unsafe { (self.get_os_ver)() }
    }

    fn get_sp_ver(&self) -> u16 {
        unsafe { (self.get_sp_ver)() }
    }

    /// The packed DirectX version, its text and the result (0 is S_OK).
    fn get_dx_ver(&self) -> (u32, String, i32) {
        let mut packed = 0u32;
        let mut buf = [0u8; DX_TEXT_MAX];
        let hr = unsafe { (self.get_dx_ver)(&mut packed, buf.as_mut_ptr(), buf.len() as i32) };
        let len = buf.iter().position(|&c| c == 0).unwrap_or(buf.len());
        (packed, String::from_utf8_lossy(&buf[..len]).into_owned(), hr)
    }
}

/// The module's full path: the argument, or Vormelind.dll beside the executable.
fn module_path(arg: Option<&str>) -> std::io::Result<PathBuf> {
    match arg {
        Some(arg) if Path::new(arg).is_absolute() => Ok(PathBuf::from(arg)),
        Some(arg) => Ok(std::env::current_dir()?.join(arg)),
        None => Ok(std::env::current_exe()?.with_file_name("Vormelind.dll")),
    }
}

/// Calls Add count times with other arguments each time, sums that wrap
/// included; the error names the first wrong sum.
fn check_add(module: &Module, count: u32) -> Result<(), String> {
    for i in 0..count {
        let a = (i.wrapping_mul(7919) as i32).wrapping_sub(1 << 30);
        let b = (i.wrapping_mul(104729) ^ (i << 20)) as i32;
        let (got, want) = (module.add(a, b), a.wrapping_add(b));
        if got != want {
            return Err(format!("call {}: Add({}, {}) = {}, not {}", i + 1, a, b, got, want));
        }
    }
    Ok(())
}

fn run() -> Result<(), (u8, String)> {
    let usage = (2, "usage: vormelind_host [--add-calls N] [path\\to\\Vormelind.dll]".to_string());
    let mut args = std::env::args().skip(1).peekable();
    let mut add_calls = 0;
    if args.peek().map(String::as_str) == Some("--add-calls") {
        args.next();
        add_calls = args.next().and_then(|n| n.parse().ok()).ok_or(usage.clone())?;
    }
    let arg = args.next();
    if args.next().is_some() {
        return Err(usage);
    }
    let path = module_path(arg.as_deref())
        .map_err(|e| (1, format!("cannot work out the module's path: {}", e)))?;
    let module = Module::load(&path).map_err(|message| (1, message))?;

    println!("Add(2, 3) = {}", module.add(2, 3));
    println!("GetOSVer() = 0x{:08X}", module.get_os_ver());
    println!("GetSPVer() = {}", module.get_sp_ver());
    let (packed, text, hr) = module.get_dx_ver();
    if hr < 0 {
        return Err((1, format!("GetDXVer() failed: 0x{:08X}", hr as u32)));
    }
    println!("GetDXVer() = {}, packed 0x{:08X}", text, packed);
    if add_calls > 0 {
        check_add(&module, add_calls).map_err(|message| (1, message))?;
        println!("Add: {} more calls, every sum right", add_calls);
    }
    Ok(())
}

fn main() -> ExitCode {
    match run() {
        Ok(()) => ExitCode::SUCCESS,
        Err((code, message)) => {
            eprintln!("vormelind_host: {}", message);
            ExitCode::from(code)
        }
    }
}
