// A TypeScript user of the package vormelind: compiles with --strict
// against the package's index.d.ts alone.
import * as vormelind from 'vormelind';
import { DXVersion, GetDXVer } from 'vormelind';

const dx: DXVersion = GetDXVer();
const text: string = dx.text;
const packed: number = dx.packed;
const code: number = vormelind.GetOSVer();
const servicePack: number = vormelind.GetSPVer();
const sum: number = vormelind.Add(2, 3);
const file: string = vormelind.modulePath;
console.log(file, sum, code, servicePack, text, packed);
