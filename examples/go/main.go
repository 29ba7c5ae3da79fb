// Command vormelind-host loads Vormelind.dll and prints what its four
// exports answer. It needs Go's standard library alone and no C compiler:
//
//	GOOS=windows GOARCH=386 CGO_ENABLED=0 go build -o vormelind-host.exe
//
// builds it for the win32 kit's module; GOARCH=amd64 for the win64 kit's,
// GOARCH=arm64 for the arm64 kit's. A host loads the module of its own
// machine.
//
// It loads the module by a full path, the one named on its command line or
// else Vormelind.dll beside the executable: Windows looks for a bare name in
// the host's folder, the current folder and PATH too, where anyone may have
// put a file of that name.
//
// Every export is cdecl. Go's syscall package restores the stack pointer
// after each call, so Proc.Call calls a cdecl function correctly on 32-bit
// x86, where the caller removes the arguments; x86-64 has one convention.
// With -add-calls N the host calls Add N more times, each with other
// arguments, and checks every sum.
package main

import (
	"debug/pe"
	"errors"
	"flag"
	"fmt"
	"os"
	"path/filepath"
	"runtime"
	"syscall"
	"unsafe"
)

// What LoadLibrary fails with for a file that is no DLL of this process's
// machine: a 32-bit host cannot load a 64-bit DLL, an x64 host no ARM64 one.
const errorBadExeFormat = syscall.Errno(193)

// The DirectX text always fits in 25 characters with its terminating zero.
const dxTextMax = 25

// The loaded module and its four exports.
type module struct {
	dll                               *syscall.DLL
	add, getDXVer, getOSVer, getSPVer *syscall.Proc
}

// int __cdecl Add(int nA, int nB): C's int is 32 bits on Windows.
func (m *module) Add(a, b int32) int32 {
	r, _, _ := m.add.Call(uintptr(a), uintptr(b))
	return int32(r)
}

// unsigned long __cdecl GetOSVer(void): unsigned long is 32 bits on Windows,
// also in 64-bit programs.
func (m *module) GetOSVer() uint32 {
	r, _, _ := m.getOSVer.Call()
	return uint32(r)
}

// unsigned short __cdecl GetSPVer(void): only the low 16 bits of the result
// register are the answer.
func (m *module) GetSPVer() uint16 {
	r, _, _ := m.getSPVer.Call()
	return uint16(r)
}

// long __cdecl GetDXVer(unsigned long *pVersion, char *pszVersion,
// int cchVersion): the packed version, its text and the result (0 is S_OK).
func (m *module) GetDXVer() (packed uint32, text string, hr int32) {
	var buf [dxTextMax]byte
	r, _, _ := m.getDXVer.Call(uintptr(unsafe.Pointer(&packed)),
		uintptr(unsafe.Pointer(&buf[0])), uintptr(len(buf)))
	n := 0
	for n < len(buf) && buf[n] != 0 {
		n++
	}
	return packed, string(buf[:n]), int32(r)
}

// The module's full path: the argument, or Vormelind.dll beside the executable.
func modulePath(arg string) (string, error) {
	if arg != "" {
		return filepath.Abs(arg)
	}
	exe, err := os.Executable()
	if err != nil {
		return "", err
	}
	return filepath.Join(filepath.Dir(exe), "Vormelind.dll"), nil
}

// The words for a PE image's machine, with and without an article, and the
// kit whose module is of that machine, as the probe names them; ok is false
// for another machine.
func machineWords(machine uint16) (kind, what, kit string, ok bool) {
	switch machine {
	case pe.IMAGE_FILE_MACHINE_I386:
		return "a 32-bit x86", "32-bit x86", "win32", true
	case pe.IMAGE_FILE_MACHINE_AMD64:
		return "a 64-bit x86-64", "64-bit x86-64", "win64", true
	case pe.IMAGE_FILE_MACHINE_ARM64:
		return "an ARM64", "ARM64", "arm64", true
	}
	return "", "", "", false
}

// The machine this host is built for.
func hostMachine() uint16 {
	switch runtime.GOARCH {
	case "arm64":
		return pe.IMAGE_FILE_MACHINE_ARM64
	case "amd64":
		return pe.IMAGE_FILE_MACHINE_AMD64
	}
	return pe.IMAGE_FILE_MACHINE_I386
}

// Why a file that LoadLibrary refuses as no image of this process's machine
// cannot be loaded: the machine its PE header names, or that it is none of
// the kits' machines.
func badFormat(path string) error {
	kind, what, kit, _ := machineWords(hostMachine())
	if f, err := pe.Open(path); err == nil {
		defer f.Close()
		if theirs, _, theirKit, ok := machineWords(f.Machine); ok {
			return fmt.Errorf("cannot load %s: it is %s DLL (the %s kit's), and this %s "+
				"host needs the %s kit's Vormelind.dll", path, theirs, theirKit, what, kit)
		}
	}
	return fmt.Errorf("cannot load %s: it is not %s Windows DLL, which this %s host "+
		"needs (the %s kit's Vormelind.dll)", path, kind, what, kit)
}

// Loads the module at path and looks up its exports; the error says why not
// in words.
func load(path string) (*module, error) {
	if _, err := os.Stat(path); err != nil {
		return nil, fmt.Errorf("there is no module at %s", path)
	}
	dll, err := syscall.LoadDLL(path)
	if err != nil {
		var errno syscall.Errno
		if errors.As(err, &errno) && errno == errorBadExeFormat {
			return nil, badFormat(path)
		}
		return nil, fmt.Errorf("cannot load %s: %v", path, err)
	}
	m := &module{dll: dll}
	for _, export := range []struct {
		name string
		proc **syscall.Proc
	}{{"Add", &m.add}, {"GetDXVer", &m.getDXVer}, {"GetOSVer", &m.getOSVer},
		{"GetSPVer", &m.getSPVer}} {
		if *export.proc, err = dll.FindProc(export.name); err != nil {
			dll.Release()
			return nil, fmt.Errorf("%s lacks the export %s", path, export.name)
		}
	}
	return m, nil
}

// Calls Add count times with other arguments each time, sums that wrap
// included; the error names the first wrong sum.
func checkAdd(m *module, count int) error {
	for i := 0; i < count; i++ {
		a := int32(i*7919 - 1<<30)
		b := int32(i*104729) ^ int32(i<<20)
		if got, want := m.Add(a, b), a+b; got != want {
			return fmt.Errorf("call %d: Add(%d, %d) = %d, not %d", i+1, a, b, got, want)
		}
	}
	return nil
}

func run() int {
	addCalls := flag.Int("add-calls", 0, "call Add this many more times and check every sum")
	flag.Usage = func() {
		fmt.Fprintln(os.Stderr, "usage: vormelind-host [-add-calls N] [path\\to\\Vormelind.dll]")
	}
	flag.Parse()
	if flag.NArg() > 1 {
		flag.Usage()
		return 2
	}
	path, err := modulePath(flag.Arg(0))
	if err != nil {
		fmt.Fprintln(os.Stderr, "vormelind-host: cannot work out the module's path:", err)
		return 1
	}
	m, err := load(path)
	if err != nil {
		fmt.Fprintln(os.Stderr, "vormelind-host:", err)
		return 1
	}
	defer m.dll.Release()

	fmt.Printf("Add(2, 3) = %d\n", m.Add(2, 3))
	fmt.Printf("GetOSVer() = 0x%08X\n", m.GetOSVer())
	fmt.Printf("GetSPVer() = %d\n", m.GetSPVer())
	packed, text, hr := m.GetDXVer()
	if hr < 0 {
		fmt.Printf("GetDXVer() failed: 0x%08X\n", uint32(hr))
		return 1
	}
	fmt.Printf("GetDXVer() = %s, packed 0x%08X\n", text, packed)
	if *addCalls > 0 {
		if err := checkAdd(m, *addCalls); err != nil {
			fmt.Fprintln(os.Stderr, "vormelind-host:", err)
			return 1
		}
		fmt.Printf("Add: %d more calls, every sum right\n", *addCalls)
	}
	return 0
}

func main() {
	os.Exit(run())
}
