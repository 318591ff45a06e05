/* bare_start.c - the least a program embedding the same CPython 2.7 does to
 * run "pass": name the program and the home, start the runtime, run the
 * text, end the runtime. The yardstick of korhost's start (bench/start-ir.sh).
 */
#include <Python.h>

int main(void) {
    Py_SetPythonHome((char*)KOR_DEFAULT_PYTHONHOME);
    Py_SetProgramName((char*)KOR_DEFAULT_PYTHON_PROGRAM);
    Py_Initialize();
    int status = PyRun_SimpleString("pass");
    Py_Finalize();
    return status == 0 ? 0 : 1;
}
