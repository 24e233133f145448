// In-process full-text tests over the local transport.
