/** One window of the last ten samples: of an instance, or of one of its series. */
export interface Series {
    /**
     * Records the sample (x, y) and returns the interval until the next
     * check, in the unit of x: between 60 and the ceiling of the band that y
     * falls in, never NaN or infinite. Throws a TypeError unless both are
     * numbers.
     */
    add(x: number, y: number): number;
    /** Forgets every sample; the next add() starts a new series. */
    clear(): void;
}

/**
 * A series key: any value but undefined. Compared as a Map compares keys:
 * an object or a symbol by identity, a string, number or bigint by value
 * (every NaN one key, 0 and -0 one). Keys of different types that print
 * alike (1, "1", 1n; null and "null") are refused with a TypeError, not
 * taken for two series.
 */
export type SeriesKey = {} | null;

/** Time coordinates or levels: a plain array or a typed array of numbers. */
export type Numbers =
    | readonly number[]
    | Float64Array
    | Float32Array
    | Int32Array
    | Uint32Array
    | Int16Array
    | Uint16Array
    | Int8Array
    | Uint8Array
    | Uint8ClampedArray;

/**
 * A WebAssembly instance of its own: its own window, through add() and
 * clear(), and as many series beside it as series() is given keys.
 */
export interface Quillfen extends Series {
    /**
     * The window of one series on this instance, the same object for the
     * same key: each series gets the intervals it would get alone, whatever
     * the order of the calls. A change of series costs one clear and up to
     * nine add calls inside the module. A key's window lasts as long as the
     * instance.
     */
    series(key: SeriesKey): Series;
    /**
     * The interval of every sample, in order, as if each were added in turn,
     * each series (each distinct key of `series`; all samples one series
     * when it is omitted) with a window of its own from empty, whatever the
     * interleaving. Leaves this instance's own window (add and clear) empty;
     * the windows of series() keep their samples. Throws a TypeError for a
     * value of x or y that is not a number or a key that is refused, and a
     * RangeError when the lengths differ, before anything is changed.
     */
    intervals(
        x: Numbers,
        y: Numbers,
        series?: readonly SeriesKey[] | Numbers | BigInt64Array | BigUint64Array | null,
    ): Float64Array;
}

/** A new, empty instance, independent of every other that load() gave. */
export function load(): Promise<Quillfen>;
