// The host calls the system makes, declared once.
//
// Every subsystem reaches the host only through these names. Built with
// DORVANE_REAL_MEX_H the declarations come from the host's own mex.h;
// otherwise from this header, and the definitions from host/standalone
// (console on standard output) or, at load time, from the host itself.
// The signatures are the usual C ones, so one compiled library serves
// every host.
#pragma once

#include <cstddef>

// MATLAB's mex command always defines MATLAB_MEX_FILE; a -D value holding
// quotes rarely survives its shell.
#if !defined(DORVANE_REAL_MEX_H) && defined(MATLAB_MEX_FILE)
#define DORVANE_REAL_MEX_H "mex.h"
#endif

#if defined(DORVANE_REAL_MEX_H)
#include DORVANE_REAL_MEX_H
#else
extern "C" {
typedef struct mxArray_tag mxArray;

// Formatted text on the host console.
int mexPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Run a host command; the system only ever sends "drawnow;".
int mexEvalString(const char* command);
// Number of columns of an array: the number of characters of a string.
size_t mxGetN(const mxArray* array);
// Copy a string argument into buf (at most length - 1 characters and a NUL).
// Returns 0 on success, 1 when the text did not fit or is not a string.
int mxGetString(const mxArray* array, char* buf, size_t length);
// A warning with an identifier the user can switch off; returns.
void mexWarnMsgIdAndTxt(const char* id, const char* format, ...);
// Report an error to the host; does not return into the caller.
void mexErrMsgIdAndTxt(const char* id, const char* format, ...);
// The entry the host calls: dorvane('params.txt').
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// The arguments of the host call: their class and shape.
bool mxIsChar(const mxArray* array);
bool mxIsNumeric(const mxArray* array);
bool mxIsLogical(const mxArray* array);
bool mxIsComplex(const mxArray* array);
bool mxIsDouble(const mxArray* array);
size_t mxGetM(const mxArray* array);
size_t mxGetNumberOfDimensions(const mxArray* array);
size_t mxGetNumberOfElements(const mxArray* array);
// The first element of a numeric or logical array as a double.
double mxGetScalar(const mxArray* array);
// The elements of a real double array, column by column.
double* mxGetPr(const mxArray* array);

// The values returned to the host. An array made here and handed back in
// plhs belongs to the host.
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;
mxArray* mxCreateDoubleMatrix(size_t rows, size_t cols, mxComplexity complexity);
mxArray* mxCreateString(const char* text);
mxArray* mxCreateCellMatrix(size_t rows, size_t cols);
void mxSetCell(mxArray* cell, size_t index, mxArray* value);
mxArray* mxCreateStructMatrix(size_t rows, size_t cols, int field_count, const char** field_names);
void mxSetField(mxArray* structure, size_t index, const char* field, mxArray* value);
void mxDestroyArray(mxArray* array);
}
#endif

// Make the host show the console text at once.
inline void console_flush() { mexEvalString("drawnow;"); }
