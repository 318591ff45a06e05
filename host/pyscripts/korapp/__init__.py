# The host application package.
