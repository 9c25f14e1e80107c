//! Calls the Quillfen library: [`add`] and [`clear`] on its one window, and
//! [`Tanks`], many series by key on that window.
//!
//! The library holds one window of the last ten samples for the whole
//! process and takes no lock. Everything here takes one lock of its own
//! around its calls and keeps one record of what the window holds, so
//! [`add`], [`clear`] and every [`Tanks`] may be called from any thread at
//! once. Code that calls [`sys::add`] or [`sys::clear`] itself, or the
//! library's functions from another language in the same process, must not
//! do so while tanks are in use: the record would no longer say what the
//! window holds.
//!
//! ```no_run
//! let tanks = quillfen::Tanks::<String>::new();
//! assert_eq!(tanks.add("north", 0.0, 0.9), 7200.0);
//! assert_eq!(tanks.add("south", 0.0, 0.3), 1800.0);
//! assert_eq!(tanks.add("north", 100.0, 0.8), 699.9999999999977);
//! ```
use std::borrow::Borrow;
use std::collections::HashMap;
use std::hash::Hash;
use std::sync::{Mutex, MutexGuard, PoisonError};

/// The library's two functions as `include/quillfen.h` declares them. They
/// take no lock: calls must not overlap, from however many threads.
pub mod sys {
    extern "C" {
        /// Records the sample (x, y) and writes the interval until the next
        /// check to `*out`; a null `out` records the sample and writes
        /// nothing.
        pub fn add(x: f64, y: f64, out: *mut f64);

        /// Forgets every sample; the next add() starts a new series.
        pub fn clear();
    }
}

/// Samples a series keeps: what the library's window holds besides the new
/// one.
const KEPT: usize = 9;

/// One series' last samples, as bits: a NaN sample is equal to itself and
/// -0.0 differs from 0.0, exactly as the library's window sees them.
#[derive(Clone, Copy, Default, PartialEq, Eq)]
struct Ring {
    x: [u64; KEPT],
    y: [u64; KEPT],
    held: usize,
    oldest: usize,
}

impl Ring {
    fn push(&mut self, x: f64, y: f64) {
        let slot = if self.held < KEPT {
            self.held += 1;
            self.held - 1
        } else {
            self.oldest = (self.oldest + 1) % KEPT;
            (self.oldest + KEPT - 1) % KEPT
        };
        self.x[slot] = x.to_bits();
        self.y[slot] = y.to_bits();
    }
}

/// What the library's window holds: the samples of a series as it was after
/// its last one, or None for anything else. One for the process, shared by
/// add, clear and every Tanks, whose lock is the one lock around the calls.
/// A series is recognised by its samples, as `examples/quillfen_tanks.h`
/// does: an empty one never matches.
static WINDOW: Mutex<Option<Ring>> = Mutex::new(None);

fn window() -> MutexGuard<'static, Option<Ring>> {
    // A panic while it was held left None or a true record.
    WINDOW.lock().unwrap_or_else(PoisonError::into_inner)
}

/// Records the sample (x, y) in the library's window and returns the
/// interval until the next check, in the unit of x.
pub fn add(x: f64, y: f64) -> f64 {
    let mut held = window();
    *held = None;
    let mut interval = 0.0;
    unsafe { sys::add(x, y, &mut interval) };
    interval
}

/// Forgets every sample of the library's window; the next [`add`] starts a
/// new series. The series of every [`Tanks`] stay as they are.
pub fn clear() {
    let mut held = window();
    *held = None;
    unsafe { sys::clear() };
}

/// Many series, one for each key, on the library's one window: each sample's
/// interval has the bits its series alone gives, whatever samples of other
/// series came between. Each series keeps its last nine samples; when a
/// sample is another series' than the window holds, the window is cleared
/// and that series' nine are added again first.
///
/// Two keys are one series exactly when a `HashMap<K, _>` finds them the same
/// key. `Send` and `Sync` where `K` is `Send`: share it between threads
/// through an `Arc` or a reference; every `Tanks` of the process, [`add`] and
/// [`clear`] take one lock.
pub struct Tanks<K: Eq + Hash> {
    tanks: Mutex<HashMap<K, Ring>>,
}

impl<K: Eq + Hash> Default for Tanks<K> {
    fn default() -> Self {
        Self::new()
    }
}

impl<K: Eq + Hash> Tanks<K> {
    /// No series yet.
    pub fn new() -> Self {
        Tanks { tanks: Mutex::new(HashMap::new()) }
    }

    fn tanks(&self) -> MutexGuard<'_, HashMap<K, Ring>> {
        self.tanks.lock().unwrap_or_else(PoisonError::into_inner)
    }

    /// Adds the sample (x, y) to the key's series (a new key starts an empty
    /// one) and returns its interval. The key is borrowed, as by
    /// `HashMap::get`: `tanks.add("north", x, y)` for a `Tanks<String>`.
    pub fn add<Q>(&self, key: &Q, x: f64, y: f64) -> f64
    where
        K: Borrow<Q>,
        Q: ?Sized + Hash + Eq + ToOwned<Owned = K>,
    {
        // Always the window first, then the map: no two threads wait for
        // each other.
        let mut held = window();
        let mut tanks = self.tanks();
        if !tanks.contains_key(key) {
            tanks.insert(key.to_owned(), Ring::default());
        }
        let ring = tanks.get_mut(key).expect("inserted above");
        if *held != Some(*ring) {
            *held = None;
            unsafe { sys::clear() };
            for i in 0..ring.held {
                let slot = (ring.oldest + i) % KEPT;
                unsafe { sys::add(f64::from_bits(ring.x[slot]), f64::from_bits(ring.y[slot]), std::ptr::null_mut()) };
            }
        }
        let mut interval = 0.0;
        unsafe { sys::add(x, y, &mut interval) };
        ring.push(x, y);
        *held = Some(*ring);
        interval
    }

    /// Forgets the key's series; its next sample starts a new one.
    pub fn clear<Q>(&self, key: &Q)
    where
        K: Borrow<Q>,
        Q: ?Sized + Hash + Eq,
    {
        self.tanks().remove(key);
    }
}
