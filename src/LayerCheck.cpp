// A program of nothing but one layer's objects and what lies below it: it links only while the
// layer uses nothing above it (see src/CMakeLists.txt).
int main()
{
    return 0;
}
