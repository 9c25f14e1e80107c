/** One window of the last ten samples, in a WebAssembly instance of its own. */
export interface Quillfen {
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

/** A new, empty window, independent of every other that load() gave. */
export function load(): Promise<Quillfen>;
