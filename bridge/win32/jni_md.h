/*
 * The machine-dependent part of the Java Native Interface for 32-bit
 * Windows, which the JDK's jni.h includes. A Linux JDK ships only its own
 * platform's version, so the cross-build of the bridge uses this one. It
 * gives what a 32-bit Windows JVM expects: exported functions, the __stdcall convention, and the widths of jint
 * (32 bits), jlong (64 bits) and jbyte (signed 8 bits). jint is an int,
 * as in the Linux JDK's header, so that the bridge's code sees the same
 * types on both systems.
 */
#ifndef TAVRO_JNI_MD_H
#define TAVRO_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
