//! Finds the library to link: the folder QUILLFEN_LIB_DIR names (a build
//! tree's, such as build/default/bin), else what `pkg-config --libs
//! quillfen` says, else wherever the linker looks. The library itself is
//! linked by its link-time name, libquillfen.so (Quillfen.dll's import
//! library on Windows).
use std::env;
use std::process::Command;

fn main() {
    println!("cargo:rerun-if-env-changed=QUILLFEN_LIB_DIR");
    println!("cargo:rerun-if-env-changed=PKG_CONFIG_PATH");
    let windows = env::var("CARGO_CFG_TARGET_OS").map_or(false, |os| os == "windows");
    let mut dirs = Vec::new();
    if let Some(dir) = env::var_os("QUILLFEN_LIB_DIR").filter(|dir| !dir.is_empty()) {
        let dir = dir.into_string().expect("QUILLFEN_LIB_DIR: not valid UTF-8");
        if !windows {
            // The crate's own tests find the library there when they run.
            println!("cargo:rustc-link-arg-tests=-Wl,-rpath,{}", dir);
        }
        dirs.push(dir);
    } else if let Ok(out) = Command::new(env::var("PKG_CONFIG").unwrap_or_else(|_| "pkg-config".into()))
        .args(["--libs-only-L", "quillfen"])
        .output()
    {
        if out.status.success() {
            let text = String::from_utf8(out.stdout).expect("pkg-config --libs-only-L quillfen: not UTF-8");
            dirs.extend(text.split_whitespace().filter_map(|flag| flag.strip_prefix("-L")).map(String::from));
        }
    }
    for dir in &dirs {
        println!("cargo:rustc-link-search=native={}", dir);
    }
    // For the build scripts of crates that depend on this one:
    // DEP_QUILLFEN_LIB_DIR.
    if let Some(dir) = dirs.first() {
        println!("cargo:lib_dir={}", dir);
    }
    println!("cargo:rustc-link-lib=dylib={}", if windows { "Quillfen" } else { "quillfen" });
}
