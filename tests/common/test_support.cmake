# Header-only helpers (TestSupport.h); tests get this folder on their include path.
