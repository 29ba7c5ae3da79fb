# Install rules, CMake package and the dist target (filled in by its owner).
