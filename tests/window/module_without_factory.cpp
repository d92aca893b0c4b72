// A library by the import module's name that lacks its factory.
extern "C" int tarvik_something_else() { return 0; }
