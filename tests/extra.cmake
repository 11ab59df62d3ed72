# The in-memory image encoder used by decoding tests is third-party code with
# shifts of negative values; keep the sanitizers on our own code only.
set_source_files_properties(paint/image_writer.cpp PROPERTIES COMPILE_OPTIONS "-fno-sanitize=undefined")
