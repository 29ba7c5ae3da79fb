// What the declarations must refuse under --strict: each line that ends in
// "error TS<n>" must fail with that error, and no other line may fail.
import { GetDXVer, GetOSVer, Add, modulePath } from 'vormelind';
import { GetDxVer } from 'vormelind'; // error TS2724

const text: number = GetDXVer().text; // error TS2322
const packed: string = GetDXVer().packed; // error TS2322
GetDXVer().packed = 3; // error TS2540
const code: string = GetOSVer(); // error TS2322
GetOSVer(1); // error TS2554
Add(2); // error TS2554
Add('2', 3); // error TS2345
const sum: number = Add(2, 3);
const file: number = modulePath; // error TS2322
console.log(text, packed, code, sum, file, GetDxVer);
