// Keeps the module buildable while its frame (entry points and registration) is not in the tree:
// the class writers are linked in from quillset_classes.
