// The target that owns the precompiled header every test program shares
// (cmake/ZandrelTargets.cmake).
int main()
{
    return 0;
}
