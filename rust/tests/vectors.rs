//! The shared tables through the crate: every series of add_vectors.txt
//! through add and clear, and through Tanks from a thread of its own each;
//! every order of interleaved.txt through Tanks, one after another and from
//! threads at once. Every result must have the table's bits.
//!
//! QUILLFEN_VECTORS_TEXT names add_vectors.txt (interleaved.txt is beside
//! it); without it, the default preset's build tree of this checkout.
// Threads are spawned, all of them, before the first is joined: the lint
// would join each as it is spawned.
#![allow(clippy::needless_collect)]

use std::fmt::Write as _;
use std::fs;
use std::path::PathBuf;
use std::sync::{Arc, Mutex, MutexGuard, PoisonError};
use std::thread;

use quillfen::Tanks;

/// The tests run on threads at once; those that use the window alone take
/// turns.
static SERIAL: Mutex<()> = Mutex::new(());

fn serial() -> MutexGuard<'static, ()> {
    SERIAL.lock().unwrap_or_else(PoisonError::into_inner)
}

fn table_file(name: &str) -> PathBuf {
    match std::env::var_os("QUILLFEN_VECTORS_TEXT") {
        Some(file) => PathBuf::from(file).with_file_name(name),
        None => PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("../build/default/vectors").join(name),
    }
}

/// The lines of a table, each with its file:line.
fn lines(name: &str) -> Vec<(String, String)> {
    let file = table_file(name);
    let text = fs::read_to_string(&file).unwrap_or_else(|e| {
        panic!("{}: {} (set QUILLFEN_VECTORS_TEXT to build/<preset>/vectors/add_vectors.txt)", file.display(), e)
    });
    text.lines().enumerate().map(|(i, line)| (format!("{}:{}", file.display(), i + 1), line.to_string())).collect()
}

fn hex(where_: &str, field: Option<&str>) -> u64 {
    match field {
        Some(f) if f.len() == 16 => u64::from_str_radix(f, 16).unwrap_or_else(|_| panic!("{}: not hex: {}", where_, f)),
        _ => panic!("{}: expected 16 hex digits, got {:?}", where_, field),
    }
}

#[derive(Clone, Copy, PartialEq)]
enum Op {
    Add(u64), // with the bits expected
    Null,
    Clear,
    Stray,
}

#[derive(Clone)]
struct Step {
    where_: String,
    op: Op,
    key: usize,
    x: f64,
    y: f64,
}

/// add, null or clear with their fields, and for interleaved.txt a key
/// before the numbers; stray has no key.
fn step(where_: String, fields: &[&str], keyed: bool) -> Step {
    let key_field = usize::from(keyed && fields[0] != "stray");
    let key = if key_field == 1 {
        fields.get(1).and_then(|k| k.parse().ok()).unwrap_or_else(|| panic!("{}: no key", where_))
    } else {
        0
    };
    let number = |i: usize| f64::from_bits(hex(&where_, fields.get(1 + key_field + i).copied()));
    let (op, values) = match fields[0] {
        "add" => (Op::Add(hex(&where_, fields.get(3 + key_field).copied())), 3),
        "null" => (Op::Null, 2),
        "stray" if keyed => (Op::Stray, 2),
        "clear" => (Op::Clear, 0),
        _ => panic!("{}: not a step: {:?}", where_, fields.join(" ")),
    };
    if fields.len() != 1 + key_field + values {
        panic!("{}: not a step: {:?}", where_, fields.join(" "));
    }
    let (x, y) = if values > 0 { (number(0), number(1)) } else { (0.0, 0.0) };
    Step { where_, op, key, x, y }
}

/// add_vectors.txt: its series, by name.
fn read_series() -> Vec<(String, Vec<Step>)> {
    let mut table: Vec<(String, Vec<Step>)> = Vec::new();
    for (where_, line) in lines("add_vectors.txt") {
        if let Some(name) = line.strip_prefix("series ") {
            table.push((name.to_string(), Vec::new()));
            continue;
        }
        let fields: Vec<&str> = line.split(' ').collect();
        let series = table.last_mut().unwrap_or_else(|| panic!("{}: a step before any series", where_));
        series.1.push(step(where_, &fields, false));
    }
    assert!(!table.is_empty(), "add_vectors.txt: no series");
    table
}

/// interleaved.txt: its orders, by name, with how many keys each has.
fn read_orders() -> Vec<(String, usize, Vec<Step>)> {
    let mut orders: Vec<(String, usize, Vec<Step>)> = Vec::new();
    for (where_, line) in lines("interleaved.txt") {
        let fields: Vec<&str> = line.split(' ').collect();
        if fields[0] == "order" && fields.len() == 3 {
            let keys = fields[2].parse().unwrap_or_else(|_| panic!("{}: not a count of keys", where_));
            orders.push((fields[1].to_string(), keys, Vec::new()));
            continue;
        }
        let order = orders.last_mut().unwrap_or_else(|| panic!("{}: a row before any order", where_));
        let s = step(where_, &fields, true);
        assert!(s.op == Op::Stray || s.key < order.1, "{}: key {} of an order of {} keys", s.where_, s.key, order.1);
        order.2.push(s);
    }
    assert!(!orders.is_empty(), "interleaved.txt: no order");
    orders
}

/// What differs, for a result without the expected bits.
fn check(wrong: &mut String, got: f64, s: &Step, how: &str) {
    if let Op::Add(expected) = s.op {
        if got.to_bits() != expected {
            let _ = writeln!(
                wrong,
                "{}: {}: {:016x} ({}), expected {:016x} ({})",
                s.where_,
                how,
                got.to_bits(),
                got,
                expected,
                f64::from_bits(expected)
            );
        }
    }
}

#[test]
fn series_alone() {
    let _turn = serial();
    let mut wrong = String::new();
    for (name, steps) in read_series() {
        quillfen::clear();
        for s in &steps {
            match s.op {
                Op::Clear => quillfen::clear(),
                _ => check(&mut wrong, quillfen::add(s.x, s.y), s, &name),
            }
        }
    }
    assert!(wrong.is_empty(), "{}", wrong);
}

/// Feeds the steps to the tanks, `key` their series, the rows' keys added
/// to it for an order.
fn replay(tanks: &Tanks<String>, key: &str, steps: &[Step], how: &str) -> String {
    let mut wrong = String::new();
    for s in steps {
        let series = format!("{}/{}", key, s.key);
        match s.op {
            Op::Clear => tanks.clear(series.as_str()),
            Op::Stray => {
                quillfen::add(s.x, s.y);
            }
            _ => check(&mut wrong, tanks.add(series.as_str(), s.x, s.y), s, how),
        }
    }
    wrong
}

/// Each series in a thread of its own, on one shared Tanks and on a Tanks
/// for each thread, while two more threads call add and clear on the window
/// itself.
#[test]
fn series_from_many_threads() {
    let _turn = serial();
    let table = Arc::new(read_series());
    let shared = Arc::new(Tanks::<String>::new());
    let stop = Arc::new(Mutex::new(false));
    let noise: Vec<_> = (0..2)
        .map(|_| {
            let stop = Arc::clone(&stop);
            thread::spawn(move || {
                while !*stop.lock().unwrap() {
                    quillfen::add(5.0, 0.3);
                    quillfen::clear();
                }
            })
        })
        .collect();
    let mut threads = Vec::new();
    for round in 0..10 {
        for i in 0..table.len() {
            let (table, shared) = (Arc::clone(&table), Arc::clone(&shared));
            threads.push(thread::spawn(move || {
                let (name, steps) = &table[i];
                replay(&shared, &format!("{} {}", round, name), steps, "one Tanks for every thread")
                    + &replay(&Tanks::new(), name, steps, "a Tanks of its own")
            }));
        }
    }
    let wrong: String = threads.into_iter().map(|t| t.join().unwrap()).collect();
    *stop.lock().unwrap() = true;
    noise.into_iter().for_each(|t| t.join().unwrap());
    assert!(wrong.is_empty(), "{}", wrong);
}

/// Every order, through a new Tanks each, one after another and then all at
/// once from threads of their own.
#[test]
fn interleaved_orders() {
    let _turn = serial();
    let orders = Arc::new(read_orders());
    let mut wrong = String::new();
    for (name, _, rows) in orders.iter() {
        assert!(rows.iter().any(|s| matches!(s.op, Op::Add(_))), "order {}: no add row", name);
        wrong += &replay(&Tanks::new(), "", rows, name);
        // Keys of another type, the rows' numbers themselves.
        let tanks = Tanks::<u64>::new();
        for s in rows {
            match s.op {
                Op::Clear => tanks.clear(&(s.key as u64)),
                Op::Stray => {
                    quillfen::add(s.x, s.y);
                }
                _ => check(&mut wrong, tanks.add(&(s.key as u64), s.x, s.y), s, &format!("{}, Tanks<u64>", name)),
            }
        }
    }
    let threads: Vec<_> = (0..10 * orders.len())
        .map(|i| {
            let orders = Arc::clone(&orders);
            thread::spawn(move || {
                let (name, _, rows) = &orders[i % orders.len()];
                replay(&Tanks::new(), "", rows, &format!("{}, threads at once", name))
            })
        })
        .collect();
    wrong.extend(threads.into_iter().map(|t| t.join().unwrap()));
    assert!(wrong.is_empty(), "{}", wrong);
}

/// Two Tanks on the one window, and add and clear between their calls: none
/// may take the window to hold what it left there.
#[test]
fn tanks_side_by_side() {
    let _turn = serial();
    let first = Tanks::<String>::new();
    let second = Tanks::<u64>::new();
    let calls: [(&dyn Fn() -> f64, f64); 7] = [
        (&|| first.add("north", 0.0, 0.9), 7200.0),
        (&|| second.add(&1, 0.0, 0.3), 1800.0),
        (&|| first.add("north", 100.0, 0.8), 699.9999999999977),
        // The window then holds north's two and this one.
        (&|| quillfen::add(100.0, 0.8), 700.0),
        (&|| first.add("north", 200.0, 0.7), 599.9999999999986),
        (
            &|| {
                quillfen::clear();
                first.add("north", 300.0, 0.6)
            },
            499.9999999999993,
        ),
        (&|| second.add(&1, 10.0, 0.29), 190.00000000000068),
    ];
    for (i, (call, expected)) in calls.iter().enumerate() {
        let got = call();
        assert_eq!(got.to_bits(), expected.to_bits(), "call {}: {}, expected {}", i, got, expected);
    }
}

/// What is one series: a HashMap's keys. Rust's HashMap takes no float key
/// and no key of two types, so no NaN key and no print-alike clash arise.
#[test]
fn keys_are_a_hash_maps() {
    let _turn = serial();
    let two = 7200.0;
    let one = 699.9999999999977;
    let second = |a: &str, b: &str| {
        let tanks = Tanks::<String>::new();
        tanks.add(a, 0.0, 0.9);
        tanks.add(b, 100.0, 0.8)
    };
    assert_eq!(second("north", "north").to_bits(), f64::to_bits(one));
    assert_eq!(second("north", "North").to_bits(), f64::to_bits(two));
    let tanks = Tanks::<u64>::new();
    tanks.add(&(1 << 53), 0.0, 0.9);
    assert_eq!(tanks.add(&((1 << 53) + 1), 100.0, 0.8).to_bits(), f64::to_bits(two), "2**53 + 1 taken for 2**53");
    let tanks = Tanks::<(String, u32)>::new();
    tanks.add(&("north".to_string(), 1), 0.0, 0.9);
    tanks.clear(&("north".to_string(), 1));
    assert_eq!(
        tanks.add(&("north".to_string(), 1), 100.0, 0.8).to_bits(),
        f64::to_bits(two),
        "a cleared key kept its series"
    );
}

#[test]
fn tanks_are_send_and_sync() {
    fn shared<T: Send + Sync>() {}
    shared::<Tanks<String>>();
    shared::<Tanks<u64>>();
}
