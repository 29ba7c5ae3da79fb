// What dotnet_test.py asks of the NuGet package's binding from inside .NET:
//
//   inspect.dll declarations BINDING   every delegate and P/Invoke method the
//                                      binding declares, one line each:
//                                      delegate|<name>|<convention>|<signature>
//                                      pinvoke|<dll>|<entry>|<convention>
//   inspect.dll find BINDING CASES     for each line name|architecture|folder
//                                      of CASES, the module the binding would
//                                      choose for that architecture seen from
//                                      that folder: name|ok|<path>, or
//                                      name|<exception type>|<message>
// The checks are dotnet_test.py's; this only reads.
using System;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;

static class Inspect
{
    const BindingFlags All = BindingFlags.Public | BindingFlags.NonPublic |
                             BindingFlags.Static | BindingFlags.Instance |
                             BindingFlags.DeclaredOnly;

    static string Signature(MethodInfo invoke)
    {
        return invoke.ReturnType.Name + "(" +
               string.Join(",", invoke.GetParameters().Select(p => p.ParameterType.Name)) + ")";
    }

    static void Declarations(Assembly binding)
    {
        foreach (Type type in binding.GetTypes().OrderBy(t => t.FullName, StringComparer.Ordinal))
        {
            if (typeof(MulticastDelegate).IsAssignableFrom(type) &&
                type.GetCustomAttribute<System.Runtime.CompilerServices.CompilerGeneratedAttribute>() == null &&
                !type.Name.Contains("<"))
            {
                var attr = type.GetCustomAttribute<UnmanagedFunctionPointerAttribute>();
                Console.WriteLine("delegate|{0}|{1}|{2}", type.Name,
                                  attr == null ? "none" : attr.CallingConvention.ToString(),
                                  Signature(type.GetMethod("Invoke")));
            }
            foreach (MethodInfo method in type.GetMethods(All))
            {
                if ((method.Attributes & MethodAttributes.PinvokeImpl) == 0)
                    continue;
                var import = method.GetCustomAttribute<DllImportAttribute>();
                Console.WriteLine("pinvoke|{0}|{1}|{2}", import.Value,
                                  import.EntryPoint ?? method.Name, import.CallingConvention);
            }
        }
    }

    static void Find(Assembly binding, string cases)
    {
        MethodInfo find = binding.GetType("Vormelind.Interop.VormelindModule")
                              .GetMethod("Find", BindingFlags.NonPublic | BindingFlags.Static);
        foreach (string line in File.ReadAllLines(cases))
        {
            string[] f = line.Split('|');
            var arch = (Architecture)Enum.Parse(typeof(Architecture), f[1]);
            try
            {
                Console.WriteLine("{0}|ok|{1}", f[0], find.Invoke(null, new object[] { arch, f[2] }));
            }
            catch (TargetInvocationException e)
            {
                Console.WriteLine("{0}|{1}|{2}", f[0], e.InnerException.GetType().Name,
                                  e.InnerException.Message);
            }
        }
    }

    static int Main(string[] args)
    {
        Assembly binding = Assembly.LoadFrom(Path.GetFullPath(args[1]));
        if (args[0] == "declarations")
            Declarations(binding);
        else
            Find(binding, args[2]);
        return 0;
    }
}
