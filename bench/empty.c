/* An empty module: no code, no imports, no entry point. The benchmark loads
 * and unloads it to measure what any module costs the loader. */
