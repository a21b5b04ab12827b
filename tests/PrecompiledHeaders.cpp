// Nothing of its own: the file through which the build makes the test programs' shared precompiled
// header (tests_precompiled in CMakeLists.txt).
