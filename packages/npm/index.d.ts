// The package vormelind: Vormelind.dll's four exports, from the module of
// this Node's architecture in the package's own folder.

/** What one `GetDXVer` call answers. */
export interface DXVersion {
  /**
   * `major << 16 | minor << 8 | letter` (letter 1 = a ... 26 = z, 0 = none);
   * 0 when no DirectX was found.
   */
  readonly packed: number;
  /** The same version as text: `9.0c`, `8.1`, ...; `0.0` when none was found. */
  readonly text: string;
}

/** The full path of the Vormelind.dll that this process loaded. */
export declare const modulePath: string;

/** `nA + nB`, wrapping modulo 2^32, for 32-bit integers. */
export declare function Add(nA: number, nB: number): number;

/**
 * The DirectX version, from the diagnostic provider or else from the DirectX
 * system files. Call it from one thread at a time, and once: it takes
 * 0.1-0.7 s.
 */
export declare function GetDXVer(): DXVersion;

/** The Windows release and edition as one code (the host guide's table); 0 when not identified. */
export declare function GetOSVer(): number;

/** The service pack's major number; 0 for none. */
export declare function GetSPVer(): number;
