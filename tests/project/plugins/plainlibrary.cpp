// A shared library without Qt plug-in data: loading it as a plug-in must fail.
extern "C" int quorvanePlainLibraryAnswer()
{
    return 42;
}
