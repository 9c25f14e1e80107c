//! A host in Rust: a few calls of the library, then two tanks interleaved.
//!
//! usage, in this folder, ROOT being the root of a built checkout:
//!     QUILLFEN_LIB_DIR=$ROOT/build/default/bin cargo run --offline
//!     (LD_LIBRARY_PATH=$ROOT/build/default/bin for the program it builds)
fn main() {
    quillfen::clear();
    println!("{}", quillfen::add(0.0, 0.9)); // 7200
    println!("{}", quillfen::add(100.0, 0.8)); // 699.9999999999977

    // Two tanks, their samples interleaved: each gets its own series' results.
    let tanks = quillfen::Tanks::<String>::new();
    println!("{}", tanks.add("north", 0.0, 0.9)); // 7200
    println!("{}", tanks.add("south", 0.0, 0.3)); // 1800
    println!("{}", tanks.add("north", 100.0, 0.8)); // 699.9999999999977
    println!("{}", tanks.add("south", 10.0, 0.29)); // 190.00000000000068
}
